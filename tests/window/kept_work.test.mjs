// What the user typed or confirmed survives closing the window as a window manager does, a
// first transcription cut short by a close or by the page's process ending is offered again
// (for a recording with or without picture), and a model re-download started from one
// project's failure panel retries that project even when another one is open by the time
// the download ends.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statfsSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  attachOrvane,
  buildDir,
  killPageProcess,
  launchForAutomation,
  orvaneBinary,
  processesStartedBy,
  recordingFixture,
  sleep,
  startDisplay,
  startOrvane,
  waitUntil,
  withApplicationOutput,
} from './harness.mjs';
import { callLog, interviewHome, MODEL_FILE, openInterviewSession, removeFolder } from './interview_support.mjs';
import { passage, version, writeProject } from './review_support.mjs';
import { ffmpeg, modelBytes, startModelServer } from './speech_support.mjs';

const THREE_CUES =
  '1\n00:00:00,500 --> 00:00:02,000\nWe started in a garage.\n\n' +
  '2\n00:00:02,000 --> 00:00:04,000\nNobody believed it would work.\n\n' +
  '3\n00:00:04,000 --> 00:00:05,500\nHonestly, neither did I.\n';

const fixture = recordingFixture('orvane-kept-fixtures-', 'Harbour interview.mp4', 6);

/** How long the application waits for a page that does not answer its closing request. */
const CLOSE_ANSWER_BOUND_MS = 3000;

/** The application's own process among those that run in `home` (never another suite's). */
function applicationIn(home) {
  const pid = readdirSync('/proc').find((entry) => {
    try {
      return /^\d+$/.test(entry) && readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0] === orvaneBinary &&
        readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(`HOME=${home}`);
    } catch {
      return false;
    }
  });
  assert.ok(pid, 'the application process was not found');
  return Number(pid);
}

/**
 * The application in `home` behind a wrapper that records its exit and when it came, so that
 * a window closed by the window manager can be waited for before the next start in the same
 * home. It runs in a process group of its own, as a program started from a terminal does, so
 * that a signal to its group (Ctrl+C) reaches it and its page's process but not this test.
 */
async function startRecorded(home, env = {}, display = fixture.display) {
  const wrapper = path.join(home, 'orvane-recorded');
  const statusFile = path.join(home, 'exit-status');
  if (existsSync(statusFile)) writeFileSync(statusFile, '');
  writeFileSync(wrapper, `#!/bin/sh\nrm -f "${statusFile}"\nsetsid -w "${orvaneBinary}" "$@"\necho $? $(date +%s%3N) >"${statusFile}"\n`);
  chmodSync(wrapper, 0o755);
  const app = await startOrvane({ display, home, binary: wrapper, env });
  const ended = () => existsSync(statusFile) && readFileSync(statusFile, 'utf8').trim() !== '';
  /** Waits for the process to end; answers how long it took since `since` (Date.now) by the wrapper's clock. */
  const waitForTheEnd = async (since) => {
    await waitUntil(ended, 'the application to end', { interval: 20 });
    const endedAt = Number(readFileSync(statusFile, 'utf8').trim().split(' ')[1]);
    await app.close();
    return endedAt - since;
  };
  /** Asks the window to close as a window manager does, without waiting for the process. */
  const askToClose = () => {
    const closed = spawnSync(path.join(buildDir, 'tests', 'window', 'orvane_close_window'), ['Orvane'], {
      env: { ...process.env, ...display.environment },
      encoding: 'utf8',
    });
    assert.equal(closed.status, 0, closed.stderr);
  };
  return {
    app,
    askToClose,
    waitForTheEnd,
    ended,
    /**
     * Ends the application with `signal` to it alone, as `kill` does, and, when `then` names
     * another, that one `after` ms later (0: at once, as a session that stops sends SIGHUP
     * right after SIGTERM); waits for it.
     */
    async signal(signal = 'SIGTERM', { then, after = 0 } = {}) {
      const pid = applicationIn(home);
      const since = Date.now();
      process.kill(pid, signal);
      if (then) {
        // The premise: the second signal comes this long after the first, whatever the first began.
        if (after > 0) await sleep(after);
        try {
          process.kill(pid, then);
        } catch (error) {
          // The first had ended the application already: the second reaches nobody, as it would then.
          if (error.code !== 'ESRCH') throw error;
        }
      }
      return waitForTheEnd(since);
    },
    /** `signal` to the application's whole process group: SIGINT as Ctrl+C in its terminal, SIGHUP as the terminal closing. */
    async signalGroup(signal) {
      const pid = applicationIn(home);
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const group = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]);
      assert.equal(group, pid, 'the application does not lead a process group of its own');
      const since = Date.now();
      process.kill(-group, signal);
      return waitForTheEnd(since);
    },
    /** Ends the X server the application shows its window on (its own, `display`), as a logout that takes it down first does. */
    async endXServer() {
      const since = Date.now();
      await display.endXServer();
      return waitForTheEnd(since);
    },
    /** SIGTERM to the application and its page's process at once, as a logout does. */
    async logOut() {
      const pid = applicationIn(home);
      const pages = processesStartedBy(pid).filter(({ name }) => name.startsWith('WebKitWebProces'));
      assert.ok(pages.length > 0, 'the page’s process was not found');
      const since = Date.now();
      for (const { pid: each } of [{ pid }, ...pages]) process.kill(each, 'SIGTERM');
      return waitForTheEnd(since);
    },
    /** Closes the window as a window manager does and waits for the process to end. */
    async closeWindow() {
      const since = Date.now();
      askToClose();
      return waitForTheEnd(since);
    },
  };
}

async function openSaved(app, dialogScript, projectFile, screen) {
  writeFileSync(dialogScript, `${JSON.stringify({ path: projectFile })}\n`, { flag: 'a' });
  await app.click('button[aria-label="Open menu"]');
  await app.clickButton('aside.drawer', 'Open saved project');
  await app.waitFor(`return document.querySelector('section[data-screen="${screen}"]') !== null`, { timeout: 15000 });
}

async function typeInto(app, selector, text, { clear = false } = {}) {
  const element = await app.find(selector);
  if (clear) await app.call('POST', `/element/${element}/clear`, {});
  await app.call('POST', `/element/${element}/value`, { text });
}

/** A home holding one project of `plans` with a six-line transcript; opened through the drawer. */
function projectHome(prefix, plans) {
  const setup = interviewHome({ catalogue: { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: Buffer.alloc(1), address: 'http://127.0.0.1:9/' }, prefix });
  const projectFile = writeProject(path.join(setup.home, 'Harbour project'), { recording: fixture.recording, plans, cueCount: 6 });
  return { ...setup, projectFile, stored: () => JSON.parse(readFileSync(projectFile, 'utf8')) };
}

async function inApp(home, env, work, display) {
  const session = await startRecorded(home, env, display);
  try {
    await work(session);
  } catch (error) {
    withApplicationOutput(error, session.app.output());
    await session.app.close();
    throw error;
  }
}

test('a Director’s Vision and a target length typed 1.5 s before the window closes are there after a restart', async () => {
  const setup = projectHome('orvane-kept-vision-', []);
  try {
    await inApp(setup.home, setup.env, async ({ app, closeWindow }) => {
      await openSaved(app, setup.dialogScript, setup.projectFile, 'vision');
      await typeInto(app, '.vision-text', 'Open on the tide.', { clear: true });
      await typeInto(app, '.target-length input', '4', { clear: true });
      // The premise: the window closes 1.5 s after the last keystroke, whatever is saved by then.
      await sleep(1500);
      await closeWindow();
    });
    assert.equal(setup.stored().directorVision, 'Open on the tide.');
    assert.equal(setup.stored().brief.targetDurationMinutes, 4);

    await inApp(setup.home, setup.env, async ({ app, closeWindow }) => {
      await openSaved(app, setup.dialogScript, setup.projectFile, 'vision');
      const shown = await app.execute(
        'return { vision: document.querySelector(".vision-text").value, target: document.querySelector(".target-length input").value }',
      );
      assert.deepEqual(shown, { vision: 'Open on the tide.', target: '4' });
      await closeWindow();
    });
  } finally {
    await removeFolder(setup.home);
  }
});

// Typed without a pause and closed 0.15 s after the last key, with no click away: the
// window's close asks the page to commit the field and store its pending saves first.
/** Types `text` over what the field shows, as a user who selected it all would. */
async function typeOver(app, selector, text) {
  await app.execute('document.querySelector(arguments[0]).select(); return true;', [selector]);
  await typeInto(app, selector, text);
}
const typedRightBeforeClosing = [
  {
    field: 'the Director’s Vision',
    screen: 'vision',
    async type(app) {
      await typeInto(app, '.vision-text', 'Open on the tide, then follow the harbour master home.', { clear: true });
    },
    kept: (stored) => assert.equal(stored.directorVision, 'Open on the tide, then follow the harbour master home.'),
  },
  {
    field: 'the target length',
    screen: 'vision',
    async type(app) {
      await typeOver(app, '.target-length input', '4.5');
    },
    kept: (stored) => assert.equal(stored.brief.targetDurationMinutes, 4.5),
  },
  {
    field: 'the settings dialog’s frame rate',
    screen: 'vision',
    async type(app) {
      await app.click('button[aria-label="Project settings"]');
      await app.waitFor('return document.querySelector(\'.project-settings input[step="0.001"]\') !== null', { timeout: 15000 });
      await typeOver(app, '.project-settings input[step="0.001"]', '29.97');
    },
    kept: (stored) => assert.ok(Math.abs(stored.exportSettings.fps - 29.97) < 0.001, `stored ${stored.exportSettings.fps}`),
  },
  {
    field: 'a passage start typed without Enter',
    screen: 'review',
    async type(app) {
      await app.waitFor('return document.querySelector(".passage-toggle") !== null', { timeout: 15000 });
      await app.click('.passage-toggle');
      await app.clickButton('.adjust-timing', 'Adjust timing');
      await typeOver(app, '.timing-field input', '2.25');
    },
    kept: (stored) => assert.equal(stored.plans[0].cuts[0].manualStart, 2.25),
  },
  {
    field: 'a version title mid-rename',
    screen: 'review',
    async type(app) {
      await app.click('button[aria-label="Options for Newest"]');
      await app.clickButton('.version-menu', 'Rename');
      await app.waitFor('return document.querySelector(".version-title-field") !== null');
      await typeOver(app, '.version-title-field', 'The harbour at dawn');
    },
    kept: (stored) => assert.equal(stored.plans[0].title, 'The harbour at dawn'),
  },
];

/** How soon an ending nobody asked for (a hang-up, a session stopping, the display gone) ends the process. */
const UNASKED_ENDING_BOUND_MS = 1000;

// How the application ends: `page` says whether its page's process lives on to answer,
// `within` how soon the process must have ended, `display` whether the application needs a
// display of its own (one the ending takes down).
const endings = {
  window: { name: 'the window closed', page: 'answers', end: (session) => session.closeWindow() },
  terminate: { name: 'SIGTERM', page: 'answers', end: (session) => session.signal('SIGTERM') },
  interrupt: { name: 'SIGINT to its process group (Ctrl+C)', page: 'ends too', end: (session) => session.signalGroup('SIGINT') },
  logout: { name: 'SIGTERM to it and its page’s process at once (a logout)', page: 'ends too', end: (session) => session.logOut() },
  hangUp: {
    name: 'SIGHUP (the terminal that started it closed)',
    page: 'answers',
    within: UNASKED_ENDING_BOUND_MS,
    end: (session) => session.signal('SIGHUP'),
  },
  hangUpGroup: {
    name: 'SIGHUP to its process group',
    page: 'ends too',
    within: UNASKED_ENDING_BOUND_MS,
    end: (session) => session.signalGroup('SIGHUP'),
  },
  sessionStops: {
    name: 'SIGTERM followed at once by SIGHUP (a login session stopping)',
    page: 'answers',
    within: UNASKED_ENDING_BOUND_MS,
    end: (session) => session.signal('SIGTERM', { then: 'SIGHUP' }),
  },
  sessionStopsSlowly: {
    name: 'SIGTERM followed 50 ms later by SIGHUP',
    page: 'answers',
    within: UNASKED_ENDING_BOUND_MS,
    end: (session) => session.signal('SIGTERM', { then: 'SIGHUP', after: 50 }),
  },
  displayGone: {
    name: 'the X server ended (a logout that takes the display down first)',
    page: 'ends too',
    within: UNASKED_ENDING_BOUND_MS,
    display: 'own',
    end: (session) => session.endXServer(),
  },
};
const vision = typedRightBeforeClosing[0];
const typedRows = [
  ...typedRightBeforeClosing.map((row) => ({ row, ending: endings.window, after: 150 })),
  { row: vision, ending: endings.terminate, after: 150 },
  { row: vision, ending: endings.interrupt, after: 200 },
  { row: vision, ending: endings.logout, after: 200 },
  ...['hangUp', 'hangUpGroup', 'sessionStops', 'sessionStopsSlowly', 'displayGone'].map((name) => ({ row: vision, ending: endings[name], after: 200 })),
];

for (const { row, ending, after } of typedRows) {
  test(`${row.field} typed without a pause is there after ${ending.name} ${after / 1000} s later`, async () => {
    const plans = row.screen === 'review' ? [version('v-1', 'Newest', [passage('a', 1)])] : [];
    const setup = projectHome('orvane-kept-typed-', plans);
    const display = ending.display === 'own' ? await startDisplay() : fixture.display;
    try {
      await inApp(
        setup.home,
        setup.env,
        async (session) => {
          await openSaved(session.app, setup.dialogScript, setup.projectFile, row.screen);
          await row.type(session.app);
          // The premise: the ending comes right after the last key, before any pause could save.
          await sleep(after);
          const took = await ending.end(session);
          console.log(`${ending.name}: the application ended ${took} ms after it was asked to`);
          // A page that is gone is not waited for: that would take the whole bound.
          if (ending.page === 'ends too') assert.ok(took < CLOSE_ANSWER_BOUND_MS, `it took ${took} ms to end`);
          if (ending.within) assert.ok(took <= ending.within, `it took ${took} ms to end, more than ${ending.within} ms`);
        },
        display,
      );
      row.kept(setup.stored());
    } finally {
      if (display !== fixture.display) await display.stop();
      await removeFolder(setup.home);
    }
  });
}

/** A 1 MB tmpfs at `folder`, which `fill` fills to its last byte and `free` frees again. */
function smallDisk(folder) {
  mkdirSync(folder, { recursive: true });
  const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', folder], { encoding: 'utf8' });
  assert.equal(mounted.status, 0, `a small disk could not be mounted (the test runs as root): ${mounted.stderr}`);
  const filler = path.join(folder, 'filler');
  return {
    fill() {
      // dd stops with an error once the disk is full, which is what it is for here.
      spawnSync('dd', ['if=/dev/zero', `of=${filler}`, 'bs=4096'], { encoding: 'utf8' });
      assert.equal(statfsSync(folder).bavail, 0, 'the small disk is not full');
    },
    free: () => rmSync(filler, { force: true }),
    unmount: () => spawnSync('umount', [folder]),
  };
}

test('a Vision line typed into a project on a full disk: the close asks; “Close” keeps a copy the next start offers; SIGTERM keeps one too', async () => {
  const setup = projectHome('orvane-kept-full-', []);
  const disk = smallDisk(path.join(setup.home, 'Small disk'));
  try {
    const projectFile = writeProject(path.join(setup.home, 'Small disk', 'Harbour project'), { recording: fixture.recording, plans: [], cueCount: 6 });
    const stored = () => JSON.parse(readFileSync(projectFile, 'utf8'));
    const keptFolder = path.join(setup.dataFolder, 'Kept edits');
    const keptVisions = () =>
      existsSync(keptFolder)
        ? readdirSync(keptFolder).map((file) => JSON.parse(JSON.parse(readFileSync(path.join(keptFolder, file), 'utf8')).manifestJson).directorVision)
        : [];

    disk.fill();
    await inApp(setup.home, setup.env, async ({ app, askToClose, ended, waitForTheEnd }) => {
      await openSaved(app, setup.dialogScript, projectFile, 'vision');
      await typeInto(app, '.vision-text', 'Open on the tide.', { clear: true });
      await app.waitFor('return /No space left on device/.test(document.querySelector(".toast")?.textContent ?? "")');
      askToClose();
      await app.waitFor('return document.querySelector(".close-question") !== null');
      // The premise: the user reads the question for longer than a silent page is waited for.
      await sleep(CLOSE_ANSWER_BOUND_MS + 500);
      assert.equal(ended(), false, 'the window went while the question was shown');
      // The window goes at once, and WebDriver's answer to the click may go with it; a click
      // that did not reach the page leaves the application running, which the wait reports.
      await app.clickButton('.close-question', 'Close').catch(() => undefined);
      await waitForTheEnd(Date.now());
    });
    assert.equal(stored().directorVision, 'A portrait of the harbour.');
    assert.deepEqual(keptVisions(), ['Open on the tide.']);

    disk.free();
    await inApp(setup.home, setup.env, async ({ app, closeWindow }) => {
      await openSaved(app, setup.dialogScript, projectFile, 'vision');
      await app.waitFor('return /No space left on device/.test(document.querySelector(".rescue-offer")?.textContent ?? "")');
      await app.clickButton('.rescue-offer', 'Restore');
      await app.waitFor('return document.querySelector(".vision-text").value === "Open on the tide."');
      await waitUntil(() => stored().directorVision === 'Open on the tide.', 'the restored line to be saved');
      await waitUntil(() => keptVisions().length === 0, 'the kept copy to go once restored');
      await closeWindow();
    });

    disk.fill();
    await inApp(setup.home, setup.env, async ({ app, signal }) => {
      await openSaved(app, setup.dialogScript, projectFile, 'vision');
      await typeInto(app, '.vision-text', 'Ended from a terminal on a full disk.', { clear: true });
      await sleep(150);
      await signal('SIGTERM');
    });
    assert.equal(stored().directorVision, 'Open on the tide.');
    assert.deepEqual(keptVisions(), ['Ended from a terminal on a full disk.']);
  } finally {
    disk.unmount();
    await removeFolder(setup.home);
  }
});

test('a page that never answers the closing request lets the window close within the bound', async () => {
  const setup = projectHome('orvane-kept-silent-', []);
  try {
    await inApp(setup.home, setup.env, async ({ app, closeWindow }) => {
      await openSaved(app, setup.dialogScript, setup.projectFile, 'vision');
      // The page's one thread never comes back to answer anything.
      await app.execute('setTimeout(() => { for (;;) {} }, 500); return true;');
      // The premise: the loop has taken the page's thread before the close is asked; the page
      // answers nothing from then on, so there is no event to wait for.
      await sleep(1000);
      const took = await closeWindow();
      console.log(`a silent page: the application ended ${took} ms after the close`);
      // The slack is the process's own end after the bound (its tools stopped, its files closed).
      assert.ok(took < CLOSE_ANSWER_BOUND_MS + 2000, `the window took ${took} ms to close`);
    });
  } finally {
    await removeFolder(setup.home);
  }
});

// A first transcription cut short at 50 %: the window closed (and Orvane started again), or
// the page's process killed (and the window loading the page again). The project, picture
// or not, offers the run again and that run ends with the transcript.
const firstRunsCutShort = [
  { recording: 'Harbour interview.mp4', ending: 'the window closed' },
  { recording: 'Harbour interview.wav', ending: 'the window closed' },
  { recording: 'Harbour interview.wav', ending: 'the page’s process killed' },
];

/** The application's page on `screen` again, in a new WebDriver session, after its process was killed. */
async function pageBack(launched, home) {
  const back = 'return document.querySelector(\'section[data-screen="vision"]\') !== null';
  const session = await attachOrvane({ display: fixture.display, home, inspector: launched.inspector, navigate: false });
  await waitUntil(() => session.execute(back).catch(() => false), 'the page to come back on the Vision screen', 15000);
  return session;
}

for (const row of firstRunsCutShort) {
  test(`${row.recording} with ${row.ending} during the first transcription: the project offers the run again, and it ends with the transcript`, async () => {
    const model = modelBytes(4096);
    const catalogue = { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: model, address: 'http://127.0.0.1:9/' };
    const setup = interviewHome({ catalogue, preinstalled: model, prefix: 'orvane-kept-first-run-' });
    const recording = path.join(setup.home, row.recording);
    if (recording.endsWith('.wav')) ffmpeg(['-f', 'lavfi', '-i', 'sine=frequency=220:duration=6', '-c:a', 'pcm_s16le', recording]);
    else copyFileSync(fixture.recording, recording);
    const hold = path.join(setup.home, 'release-transcription');
    const projectFile = path.join(setup.dataFolder, 'Projects', 'Harbour interview', 'project.json');
    const statusLine = 'section[data-screen="vision"] [data-testid="transcription-status-line"]';
    const panel = 'section[data-screen="vision"] .transcription-attention';
    const createAndWaitForHalf = async (app) => {
      await app.waitFor('return document.querySelector(\'section[data-screen="projects"]\') !== null');
      writeFileSync(setup.dialogScript, `${JSON.stringify({ path: recording })}\n`, { flag: 'a' });
      await app.click('[data-testid="choose-source"]');
      await app.waitFor('return document.querySelector(\'[data-testid="create-interview"]\')?.disabled === false', { timeout: 15000 });
      await app.click('[data-testid="create-interview"]');
      await app.waitFor(`return /50%/.test(document.querySelector(${JSON.stringify(statusLine)})?.textContent ?? '')`, { timeout: 30000 });
    };
    const tryAgain = async (app) => {
      await app.waitFor(`return document.querySelector(${JSON.stringify(`${panel} h2`)})?.textContent === 'The transcription did not finish.'`);
      await app.clickButton(panel, 'Try again');
      await app.waitFor(`return document.querySelector(${JSON.stringify(statusLine)})?.textContent === '3 transcript lines ready'`, { timeout: 30000 });
      await waitUntil(() => JSON.parse(readFileSync(projectFile, 'utf8')).transcription !== undefined, 'the transcript to be stored');
    };
    try {
      setup.resources.scenario({ srt: THREE_CUES, controlFile: hold, waitAtPercent: 50 });
      if (row.ending === 'the window closed') {
        await inApp(setup.home, setup.env, async ({ app, closeWindow }) => {
          await createAndWaitForHalf(app);
          await closeWindow();
        });
        const stored = JSON.parse(readFileSync(projectFile, 'utf8'));
        assert.equal(stored.transcription, undefined);
        assert.equal(stored.transcriptionFailure, undefined);

        setup.resources.scenario({ srt: THREE_CUES });
        // A new process reads the scripted dialogs from the start.
        writeFileSync(setup.dialogScript, '');
        await inApp(setup.home, setup.env, async ({ app, closeWindow }) => {
          await openSaved(app, setup.dialogScript, projectFile, 'vision');
          await tryAgain(app);
          await closeWindow();
        });
      } else {
        const launched = await launchForAutomation({ display: fixture.display, home: setup.home, env: setup.env });
        let app = await attachOrvane({ display: fixture.display, home: setup.home, inspector: launched.inspector });
        try {
          await createAndWaitForHalf(app);
          setup.resources.scenario({ srt: THREE_CUES });
          killPageProcess();
          await app.close();
          app = await pageBack(launched, setup.home);
          await tryAgain(app);
        } catch (error) {
          throw withApplicationOutput(error, launched.output());
        } finally {
          await app.close();
          await launched.stop();
        }
      }
      assert.equal(readFileSync(path.join(path.dirname(projectFile), 'transcript.srt'), 'utf8'), THREE_CUES);
    } finally {
      writeFileSync(hold, '');
      await removeFolder(setup.home);
    }
  });
}

test('a letter typed into the target length shows and stores 1', async () => {
  const setup = projectHome('orvane-kept-target-', []);
  try {
    await inApp(setup.home, setup.env, async ({ app, closeWindow }) => {
      await openSaved(app, setup.dialogScript, setup.projectFile, 'vision');
      await typeInto(app, '.target-length input', 'x', { clear: true });
      await app.waitFor('return document.querySelector(".target-length input").value === "1"');
      await waitUntil(() => setup.stored().brief?.targetDurationMinutes === 1, 'project.json to store 1');
      // A number typed after it is taken as it is.
      await typeInto(app, '.target-length input', '2.5', { clear: true });
      await waitUntil(() => setup.stored().brief.targetDurationMinutes === 2.5, 'project.json to store 2.5');
      await closeWindow();
    });
  } finally {
    await removeFolder(setup.home);
  }
});

test('a version deleted right before the window closes stays deleted after a restart', async () => {
  const plans = [version('v-2', 'Newest', [passage('a', 3)]), version('v-1', 'Oldest', [passage('b', 1)])];
  const setup = projectHome('orvane-kept-delete-', plans);
  try {
    await inApp(setup.home, setup.env, async ({ app, closeWindow }) => {
      await openSaved(app, setup.dialogScript, setup.projectFile, 'review');
      await app.click('button[aria-label="Options for Newest"]');
      await app.clickButton('.version-menu', 'Delete');
      await app.call('POST', '/alert/accept', {});
      await app.waitFor('return document.querySelectorAll(".version-title").length === 1');
      await closeWindow();
    });
    assert.deepEqual(setup.stored().plans.map((plan) => plan.id), ['v-1']);

    await inApp(setup.home, setup.env, async ({ app, closeWindow }) => {
      await openSaved(app, setup.dialogScript, setup.projectFile, 'review');
      const titles = await app.execute('return [...document.querySelectorAll(".version-title")].map((title) => title.textContent)');
      assert.deepEqual(titles, ['Oldest']);
      await closeWindow();
    });
  } finally {
    await removeFolder(setup.home);
  }
});

test('a model re-download started from one project’s panel retries that project; the project opened meanwhile stays as it was', async () => {
  const model = modelBytes(1024 * 1024);
  // Slow enough that another project can be opened while the model comes down.
  const server = await startModelServer({ [MODEL_FILE]: model }, { chunks: 20, chunkDelayMs: 250 });
  const catalogue = { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: model, address: server.address(MODEL_FILE) };
  const setup = interviewHome({ catalogue, preinstalled: model, prefix: 'orvane-kept-retry-' });
  const first = path.join(setup.home, 'Dock interview.mp4');
  const failing = path.join(setup.home, 'Harbour interview.mp4');
  copyFileSync(fixture.recording, first);
  copyFileSync(fixture.recording, failing);
  const session = await openInterviewSession(fixture.display, setup);
  try {
    const create = async (file, name) => {
      await session.click('button[aria-label="Go to project overview"]');
      session.answerDialog(file);
      await session.click('[data-testid="choose-source"]');
      await session.waitForText('[data-step="2"] [data-testid="interview-source"] strong', path.basename(file));
      await session.app.waitFor('return document.querySelector(\'[data-testid="create-interview"]\')?.disabled === false');
      await session.click('[data-testid="create-interview"]');
      return session.waitForProject(name, (d) => d.transcription !== undefined || d.transcriptionFailure !== undefined);
    };
    session.resources.scenario({ srt: THREE_CUES });
    await create(first, 'Dock interview');
    const dockFolder = session.projectFolder('Dock interview');
    const files = ['project.json', 'transcript.srt'];

    session.resources.scenario({ mode: 'model-failure' });
    const failed = await create(failing, 'Harbour interview');
    assert.equal(failed.document.transcriptionFailure.category, 'model');
    // Taken once the other project is open, when nothing of the first is being written.
    const dockBefore = files.map((file) => readFileSync(path.join(dockFolder, file), 'utf8'));

    session.resources.scenario({ srt: THREE_CUES });
    const panel = 'section[data-screen="vision"] .transcription-attention';
    await session.clickButton(panel, 'Re-download transcriber model');
    await session.waitForText(`${panel} button`, 'Downloading transcriber model…');
    session.answerDialog(path.join(dockFolder, 'project.json'));
    await session.click('button[aria-label="Open menu"]');
    await session.clickButton('aside.drawer', 'Open saved project');
    await session.waitForText('section[data-screen="vision"] [data-testid="transcription-status-line"]', '3 transcript lines ready');
    assert.notEqual(await session.textOf('[data-testid="model-download-status"]'), null, 'the download ended before the other project opened');

    const retried = await session.waitForProject('Harbour interview', (d) => d.transcription !== undefined, 30000);
    assert.equal(retried.document.transcriptionFailure, undefined);
    assert.equal(retried.transcript, THREE_CUES);
    await waitUntil(async () => (await session.textOf('[data-testid="model-download-status"]')) === null, 'the download state to end');
    assert.deepEqual(files.map((file) => readFileSync(path.join(dockFolder, file), 'utf8')), dockBefore);
    const runs = callLog(session.resources);
    assert.equal(runs.length, 3);
    assert.equal(await session.textOf('section[data-screen="vision"] [data-testid="transcription-status-line"]'), '3 transcript lines ready');
  } catch (error) {
    throw withApplicationOutput(error, session.app.output());
  } finally {
    await session.app.close();
    await server.stop();
    await removeFolder(setup.home);
  }
});
