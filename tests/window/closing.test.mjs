// Closing the window while a job runs, as the user does with the window's close button: the
// process ends by itself with status 0 within a few seconds, the job's tools end with it,
// and no partial output stays behind. scripts/test runs this file against the ASan + UBSan
// build too, where the process must also report nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  buildDir,
  makeHome,
  orvaneBinary,
  processesStartedBy,
  recordingFixture,
  removeHome,
  sleep,
  startOrvane,
  waitUntil,
  withApplicationOutput,
} from './harness.mjs';
import { modelBytes, speechResources, writeCatalogue } from './speech_support.mjs';

// The process ends well within this after its window closed; a job left to finish would take
// far longer (the render below has ten minutes of video to encode, the speech tool waits for
// good).
const ENDS_WITHIN_MS = 10000;
const MODEL_FILE = 'ggml-closing-test.bin';

const fixture = recordingFixture('orvane-closing-fixtures-', 'Long interview.mp4', 24);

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
    display: fixture.display,
    home,
    binary: wrapper,
    env: { ORVANE_RESOURCE_DIR: resources.root, ...env },
  });
  return {
    app,
    home,
    resources,
    dataFolder: path.join(home, '.local/share/com.velquist'),
    statusFile,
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
        env: { ...process.env, ...fixture.display.environment },
        encoding: 'utf8',
      });
      assert.equal(closed.status, 0, closed.stderr);
      await waitUntil(() => existsSync(statusFile), `the process to end within ${ENDS_WITHIN_MS} ms of its window closing`, { timeout: ENDS_WITHIN_MS });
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

/**
 * The application's own process: the one running the built binary itself, started by this
 * test (never an Orvane another suite or the developer runs).
 */
function applicationProcess() {
  return processesStartedBy().find(({ pid }) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] === orvaneBinary;
    } catch {
      return false;
    }
  })?.pid;
}

// The jobs. `env` is what the application needs to run the job; `start` starts it in a
// session and resolves once its tool runs, with the folder the tool's command line names
// (how its processes are found), what must hold once the application ended, and what lets a
// tool that outlived a failed run end.

const render = {
  tool: 'converter',
  env: () => ({}),
  async start(session) {
    const exports = path.join(session.home, 'Exports');
    mkdirSync(exports);
    await session.app.executeAsync(
      `const done = arguments[0];
       window.__renderProgress = [];
       window.__ORVANE_SHELL__.listen('render-progress', (event) => window.__renderProgress.push(event.payload))
         .then(() => done(true));`,
    );
    // 25 passages: two batches of segments and a join, ten minutes of video in all.
    const ranges = Array.from({ length: 25 }, () => ({ start: 0, end: 24 }));
    await session.start('render_video', { sourcePath: fixture.recording, ranges, outputPath: path.join(exports, 'Story.mp4'), fps: 25 });
    await session.app.waitFor('return window.__renderProgress.some((p) => p.percent > 1)', { timeout: 30000 });
    return {
      folder: exports,
      leftBehind: () => assert.deepEqual(readdirSync(exports), [], 'the render left files behind'),
      release: () => {},
    };
  },
};

/** A job of the stand-in speech tool, which `scenario` holds up until a file appears that never does. */
function speechJob({ command, args, scenario, jobsFolder, leftBehind = () => {} }) {
  const model = modelBytes(64 * 1024);
  return {
    tool: 'speech tool',
    env() {
      const catalogue = path.join(fixture.folder, `${command}-catalogue.json`);
      writeCatalogue(catalogue, { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: model, address: 'http://127.0.0.1:9/none.bin' });
      return { ORVANE_MODEL_CATALOGUE: catalogue };
    },
    async start(session) {
      const never = path.join(session.home, 'tmp', 'never-created');
      const jobs = path.join(session.home, '.cache', 'com.velquist', jobsFolder);
      mkdirSync(path.join(session.dataFolder, 'Whisper'), { recursive: true });
      writeFileSync(path.join(session.dataFolder, 'Whisper', MODEL_FILE), model);
      session.resources.scenario({ controlFile: never, ...scenario });
      await session.start(command, args());
      await waitUntil(() => existsSync(session.resources.callLog), 'the speech tool to start', { timeout: 30000 });
      return { folder: jobs, leftBehind: () => leftBehind(jobs), release: () => writeFileSync(never, '') };
    },
  };
}

const alignment = speechJob({
  command: 'align_local_audio',
  args: () => ({
    request: {
      sourcePath: fixture.recording,
      audioStream: 1,
      language: 'en',
      model: 'large-v3-turbo',
      ranges: [{ start: 2, end: 5 }, { start: 10, end: 14 }],
    },
  }),
  // The speech tool waits before its first window.
  scenario: { waitBeforeInput: 0 },
  jobsFolder: 'alignment-jobs',
  // The job's own record stays whole for the next run; the speech tool wrote no report.
  leftBehind(jobs) {
    const [job] = readdirSync(jobs);
    const files = readdirSync(path.join(jobs, job)).sort();
    assert.deepEqual(files, ['alignment-0.wav', 'alignment-1.wav', 'job.json']);
    const manifest = JSON.parse(readFileSync(path.join(jobs, job, 'job.json'), 'utf8'));
    assert.deepEqual(manifest.windows.map((window) => window.complete), [false, false]);
  },
});

const transcription = speechJob({
  command: 'transcribe_local_media',
  args: () => ({ path: fixture.recording, language: 'en', audioStream: 1, model: 'large-v3-turbo', jobId: 'closing-1' }),
  // The speech tool stops at 10 %, as a long run would.
  scenario: { waitAtPercent: 10 },
  jobsFolder: 'whisper-jobs',
});

// How the application ends while the job runs.

/** The window closed as the user does: the process ends by itself, cleanly. */
async function closeTheWindow(session, job, tool) {
  const status = await session.closeWindow();
  assert.equal(status, 0, session.standardError().slice(-4000));
  assert.deepEqual(processesMentioning(job.folder), [], `the ${tool} outlived the application`);
  job.leftBehind();
  assert.deepEqual(sanitizerReports(session.standardError()), []);
}

/** The process killed: its tools end within 2 s, and what they wrote stops growing. */
async function killTheApplication(session, job, tool) {
  const application = applicationProcess();
  assert.ok(application, 'the application process was not found');
  process.kill(application, 'SIGKILL');
  await waitUntil(() => processesMentioning(job.folder).length === 0, `the ${tool} to end within 2 s of the kill`, {
    timeout: 2000,
    interval: 50,
  });
  const size = bytesUnder(job.folder);
  // The premise: a second with no process left to write, over which nothing may grow.
  await sleep(1000);
  assert.equal(bytesUnder(job.folder), size, 'the partial video still grows');
}

const cases = [
  { name: 'closing the window during a render ends the process at once and leaves no partial video', job: render, end: closeTheWindow },
  { name: 'killing the application during a render ends its converter within 2 s, and the partial video stops growing', job: render, end: killTheApplication },
  { name: 'closing the window during an alignment ends the process at once and stops the speech tool', job: alignment, end: closeTheWindow },
  { name: 'closing the window during a transcription ends the process at once and stops the speech tool', job: transcription, end: closeTheWindow },
];

for (const { name, job, end } of cases) {
  test(name, async () => {
    const session = await startRecorded(job.env());
    let started;
    try {
      started = await job.start(session);
      assert.ok(processesMentioning(started.folder).length > 0, `no ${job.tool} was running`);
      await end(session, started, job.tool);
    } catch (error) {
      throw withApplicationOutput(error, session.standardError());
    } finally {
      started?.release();
      await session.stop();
    }
  });
}

// The model check the page asks for at every start reads the whole model file. The file here
// is a sparse 64 GiB model, whose digest takes minutes however fast the disk is: it stands
// for the large model on a slow disk. The check is asked to stop with the rest of the jobs.
const LARGE_MODEL_BYTES = 64 * 2 ** 30;

/** A session whose default model is the large file, with its check under way. */
async function duringALargeModelCheck() {
  const catalogue = path.join(fixture.folder, 'large-catalogue.json');
  // The digest is never reached: the check is stopped long before its end.
  writeFileSync(
    catalogue,
    JSON.stringify([{ id: 'large-v3-turbo', fileName: MODEL_FILE, size: LARGE_MODEL_BYTES, sha256: '0'.repeat(64), url: 'http://127.0.0.1:9/none.bin' }]),
  );
  const session = await startRecorded({ ORVANE_MODEL_CATALOGUE: catalogue });
  const model = path.join(session.dataFolder, 'Whisper', MODEL_FILE);
  mkdirSync(path.dirname(model), { recursive: true });
  writeFileSync(model, '');
  truncateSync(model, LARGE_MODEL_BYTES);
  await session.start('transcription_status', { model: 'large-v3-turbo' });
  const application = applicationProcess();
  assert.ok(application, 'the application process was not found');
  const reading = () => {
    try {
      return readdirSync(`/proc/${application}/fd`).some((fd) => readlinkSync(`/proc/${application}/fd/${fd}`) === model);
    } catch {
      return false;
    }
  };
  await waitUntil(reading, 'the model check to read the model file', { timeout: 30000, interval: 50 });
  return { session, application };
}

const windowShown = () =>
  spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Orvane$'], {
    env: { ...process.env, ...fixture.display.environment },
    encoding: 'utf8',
  }).status === 0;

test('closing the window during the check of a large model file: the window goes at once and the process ends, its check stopped', async () => {
  const { session } = await duringALargeModelCheck();
  try {
    assert.ok(windowShown(), 'the window is not shown');
    const status = await session.closeWindow();
    assert.equal(status, 0, session.standardError().slice(-4000));
    assert.equal(windowShown(), false);
  } catch (error) {
    throw withApplicationOutput(error, session.standardError());
  } finally {
    await session.stop();
  }
});

test('a second termination signal ends Orvane promptly, while the page has not answered the first', async () => {
  const { session, application } = await duringALargeModelCheck();
  try {
    // The page's own thread is held, so it answers the close that the first signal asks for
    // only after the close's bound: the second signal is what ends the process, writing what
    // it holds first (exit status 0), by the deadline's alarm should that not finish in time,
    // or by the signal itself once the close had already ended.
    // The loop starts after the script's answer is on its way, so the answer is not held too.
    await session.app.execute('setTimeout(() => { const end = Date.now() + 60000; while (Date.now() < end); }, 500); return true;');
    await sleep(1000);  // the premise: the loop has taken the page's thread
    process.kill(application, 'SIGTERM');
    await sleep(200);  // the premise: the first signal has asked the page
    process.kill(application, 'SIGTERM');
    await waitUntil(() => existsSync(session.statusFile), 'the process to end at the second signal', { timeout: ENDS_WITHIN_MS, interval: 20 });
    const status = Number(readFileSync(session.statusFile, 'utf8').trim());
    assert.ok([0, 128 + 14, 128 + 15].includes(status), `the process ended with status ${status}`);
  } catch (error) {
    throw withApplicationOutput(error, session.standardError());
  } finally {
    await session.stop();
  }
});
