// Closing the window while a job runs, as the user does with the window's close button: the
// process ends by itself with status 0 within a few seconds, the job's tools end with it,
// and no partial output stays behind. scripts/test runs this file against the ASan + UBSan
// build too, where the process must also report nothing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { buildDir, makeHome, orvaneBinary, removeHome, startDisplay, startOrvane } from './harness.mjs';
import { modelBytes, speechResources, writeCatalogue } from './speech_support.mjs';

// The process ends well within this after its window closed; a job left to finish would take
// far longer (the render below has ten minutes of video to encode, the speech tool waits for
// good).
const ENDS_WITHIN_MS = 10000;
const MODEL_FILE = 'ggml-closing-test.bin';

let display;
let fixtures;
let recording;
before(async () => {
  display = await startDisplay();
  fixtures = makeHome('orvane-closing-fixtures-');
  recording = path.join(fixtures, 'Long interview.mp4');
  const made = spawnSync('ffmpeg', [
    '-v', 'error', '-y',
    '-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25:duration=24',
    '-f', 'lavfi', '-i', 'sine=frequency=220:duration=24',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', recording,
  ], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
});
after(async () => {
  await display?.stop();
  if (fixtures) removeHome(fixtures);
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Process ids whose command line mentions `text`. */
function processesMentioning(text) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes(text)) found.push(Number(entry));
    } catch {
      // Ended while we looked.
    }
  }
  return found;
}

/**
 * The application behind a wrapper that records how it ended (WebKitWebDriver is its parent
 * and keeps that to itself), with the stand-in tools in its resource folder.
 */
async function startRecorded(env = {}) {
  const home = makeHome('orvane-closing-');
  const resources = speechResources(home);
  const wrapper = path.join(home, 'orvane-recorded');
  const statusFile = path.join(home, 'exit-status');
  const errorFile = path.join(home, 'standard-error');
  writeFileSync(wrapper, `#!/bin/sh\n"${orvaneBinary}" "$@" 2>"${errorFile}"\necho $? >"${statusFile}"\n`);
  chmodSync(wrapper, 0o755);
  const app = await startOrvane({
    display,
    home,
    binary: wrapper,
    env: { ORVANE_RESOURCE_DIR: resources.root, ...env },
  });
  return {
    app,
    home,
    resources,
    dataFolder: path.join(home, '.local/share/com.velquist'),
    standardError: () => (existsSync(errorFile) ? readFileSync(errorFile, 'utf8') : ''),
    /** Starts a command through the page's shell object without waiting for its answer. */
    start: (command, args) =>
      app.execute(
        `window.__closingAnswer = null;
         window.__ORVANE_SHELL__.invoke(arguments[0], arguments[1]).then(
           (value) => { window.__closingAnswer = { ok: true, value }; },
           (error) => { window.__closingAnswer = { ok: false, error: String(error) }; });
         return true;`,
        [command, args],
      ),
    /** Closes the window as a window manager does and waits for the process to end. */
    async closeWindow() {
      const closed = spawnSync(path.join(buildDir, 'tests', 'window', 'orvane_close_window'), ['Orvane'], {
        env: { ...process.env, ...display.environment },
        encoding: 'utf8',
      });
      assert.equal(closed.status, 0, closed.stderr);
      const end = Date.now() + ENDS_WITHIN_MS;
      while (!existsSync(statusFile) && Date.now() < end) await sleep(50);
      assert.ok(existsSync(statusFile), `the process still ran ${ENDS_WITHIN_MS} ms after its window closed`);
      return Number(readFileSync(statusFile, 'utf8').trim());
    },
    async stop() {
      await app.close();
      removeHome(home);
    },
  };
}

/** What a sanitizer (or anything else) reported on standard error that is ours to fix. */
function sanitizerReports(text) {
  return text.split('\n').filter((line) => /Sanitizer|runtime error:|LeakSanitizer/.test(line));
}

test('closing the window during a render ends the process at once and leaves no partial video', async () => {
  const session = await startRecorded();
  const exports = path.join(session.home, 'Exports');
  mkdirSync(exports);
  try {
    await session.app.executeAsync(
      `const done = arguments[0];
       window.__renderProgress = [];
       window.__ORVANE_SHELL__.listen('render-progress', (event) => window.__renderProgress.push(event.payload))
         .then(() => done(true));`,
    );
    // 25 passages: two batches of segments and a join, ten minutes of video in all.
    const ranges = Array.from({ length: 25 }, () => ({ start: 0, end: 24 }));
    await session.start('render_video', {
      sourcePath: recording,
      ranges,
      outputPath: path.join(exports, 'Story.mp4'),
      fps: 25,
    });
    await session.app.waitFor('return window.__renderProgress.some((p) => p.percent > 1)', { timeout: 30000 });
    assert.ok(processesMentioning(exports).length > 0, 'no converter was running');

    const status = await session.closeWindow();
    assert.equal(status, 0, session.standardError().slice(-4000));
    assert.deepEqual(processesMentioning(exports), [], 'a converter outlived the application');
    assert.deepEqual(readdirSync(exports), [], 'the render left files behind');
    assert.deepEqual(sanitizerReports(session.standardError()), []);
  } catch (error) {
    error.message += `\n--- application output ---\n${session.standardError().slice(-4000)}`;
    throw error;
  } finally {
    await session.stop();
  }
});

/** The total size of the files under `folder`, recursively. */
function bytesUnder(folder) {
  let total = 0;
  for (const entry of readdirSync(folder, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    try {
      total += statSync(path.join(entry.parentPath ?? entry.path, entry.name)).size;
    } catch {
      // Removed while we looked.
    }
  }
  return total;
}

/** The application's own process: the one running the built binary itself. */
function applicationProcess() {
  return processesMentioning(orvaneBinary).find((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] === orvaneBinary;
    } catch {
      return false;
    }
  });
}

test('killing the application during a render ends its converter within 2 s, and the partial video stops growing', async () => {
  const session = await startRecorded();
  const exports = path.join(session.home, 'Exports');
  mkdirSync(exports);
  try {
    await session.app.executeAsync(
      `const done = arguments[0];
       window.__renderProgress = [];
       window.__ORVANE_SHELL__.listen('render-progress', (event) => window.__renderProgress.push(event.payload))
         .then(() => done(true));`,
    );
    const ranges = Array.from({ length: 25 }, () => ({ start: 0, end: 24 }));
    await session.start('render_video', { sourcePath: recording, ranges, outputPath: path.join(exports, 'Story.mp4'), fps: 25 });
    await session.app.waitFor('return window.__renderProgress.some((p) => p.percent > 1)', { timeout: 30000 });
    assert.ok(processesMentioning(exports).length > 0, 'no converter was running');
    const application = applicationProcess();
    assert.ok(application, 'the application process was not found');

    process.kill(application, 'SIGKILL');
    const end = Date.now() + 2000;
    while (processesMentioning(exports).length > 0 && Date.now() < end) await sleep(50);
    assert.deepEqual(processesMentioning(exports), [], 'a converter outlived the killed application by 2 s');
    const size = bytesUnder(exports);
    await sleep(1000);
    assert.equal(bytesUnder(exports), size, 'the partial video still grows');
  } catch (error) {
    error.message += `\n--- application output ---\n${session.standardError().slice(-4000)}`;
    throw error;
  } finally {
    await session.stop();
  }
});

test('closing the window during an alignment ends the process at once and stops the speech tool', async () => {
  const model = modelBytes(64 * 1024);
  const catalogue = path.join(fixtures, 'closing-catalogue.json');
  writeCatalogue(catalogue, { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: model, address: 'http://127.0.0.1:9/none.bin' });
  const session = await startRecorded({ ORVANE_MODEL_CATALOGUE: catalogue });
  const never = path.join(session.home, 'tmp', 'never-created');
  const jobs = path.join(session.home, '.cache', 'com.velquist', 'alignment-jobs');
  try {
    mkdirSync(path.join(session.dataFolder, 'Whisper'), { recursive: true });
    writeFileSync(path.join(session.dataFolder, 'Whisper', MODEL_FILE), model);
    // The speech tool waits before its first window until a file appears that never does.
    session.resources.scenario({ controlFile: never, waitBeforeInput: 0 });
    await session.start('align_local_audio', {
      request: {
        sourcePath: recording,
        audioStream: 1,
        language: 'en',
        model: 'large-v3-turbo',
        ranges: [{ start: 2, end: 5 }, { start: 10, end: 14 }],
      },
    });
    for (const end = Date.now() + 30000; !existsSync(session.resources.callLog); await sleep(50)) {
      assert.ok(Date.now() < end, 'the speech tool never started');
    }
    assert.ok(processesMentioning(jobs).length > 0, 'no speech tool was running');

    const status = await session.closeWindow();
    assert.equal(status, 0, session.standardError().slice(-4000));
    assert.deepEqual(processesMentioning(jobs), [], 'the speech tool outlived the application');
    // The job's own record stays whole for the next run; the speech tool wrote no report.
    const [job] = readdirSync(jobs);
    const files = readdirSync(path.join(jobs, job)).sort();
    assert.deepEqual(files, ['alignment-0.wav', 'alignment-1.wav', 'job.json']);
    const manifest = JSON.parse(readFileSync(path.join(jobs, job, 'job.json'), 'utf8'));
    assert.deepEqual(manifest.windows.map((window) => window.complete), [false, false]);
    assert.deepEqual(sanitizerReports(session.standardError()), []);
  } catch (error) {
    error.message += `\n--- application output ---\n${session.standardError().slice(-4000)}`;
    throw error;
  } finally {
    writeFileSync(never, '');  // lets a speech tool that outlived a failed run end
    await session.stop();
  }
});

test('closing the window during a transcription ends the process at once and stops the speech tool', async () => {
  const model = modelBytes(64 * 1024);
  const catalogue = path.join(fixtures, 'closing-transcription-catalogue.json');
  writeCatalogue(catalogue, { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: model, address: 'http://127.0.0.1:9/none.bin' });
  const session = await startRecorded({ ORVANE_MODEL_CATALOGUE: catalogue });
  const never = path.join(session.home, 'tmp', 'never-created');
  const jobs = path.join(session.home, '.cache', 'com.velquist', 'whisper-jobs');
  try {
    mkdirSync(path.join(session.dataFolder, 'Whisper'), { recursive: true });
    writeFileSync(path.join(session.dataFolder, 'Whisper', MODEL_FILE), model);
    // The speech tool stops at 10 % until a file appears that never does, as a long run would.
    session.resources.scenario({ controlFile: never, waitAtPercent: 10 });
    await session.start('transcribe_local_media', {
      path: recording,
      language: 'en',
      audioStream: 1,
      model: 'large-v3-turbo',
      jobId: 'closing-1',
    });
    for (const end = Date.now() + 30000; !existsSync(session.resources.callLog); await sleep(50)) {
      assert.ok(Date.now() < end, 'the speech tool never started');
    }
    assert.ok(processesMentioning(jobs).length > 0, 'no speech tool was running');

    const status = await session.closeWindow();
    assert.equal(status, 0, session.standardError().slice(-4000));
    assert.deepEqual(processesMentioning(jobs), [], 'the speech tool outlived the application');
    assert.deepEqual(sanitizerReports(session.standardError()), []);
  } catch (error) {
    error.message += `\n--- application output ---\n${session.standardError().slice(-4000)}`;
    throw error;
  } finally {
    writeFileSync(never, '');  // lets a speech tool that outlived a failed run end
    await session.stop();
  }
});
