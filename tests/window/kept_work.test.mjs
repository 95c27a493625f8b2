// What the user typed or confirmed survives closing the window as a window manager does, a
// first transcription cut short by a close or by the page's process ending is offered again
// (for a recording with or without picture), and a model re-download started from one
// project's failure panel retries that project even when another one is open by the time
// the download ends.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  attachOrvane,
  killPageProcess,
  launchForAutomation,
  recordingFixture,
  sleep,
  startDisplay,
  waitUntil,
  withApplicationOutput,
} from './harness.mjs';
import { callLog, interviewHome, MODEL_FILE, openInterviewSession, removeFolder } from './interview_support.mjs';
import { openThroughDrawer, passage, version, writeProject } from './review_support.mjs';
import { inRecordedApp, smallDisk, typeInto } from './recorded_app.mjs';
import { ffmpeg, modelBytes, startModelServer } from './speech_support.mjs';

const THREE_CUES =
  '1\n00:00:00,500 --> 00:00:02,000\nWe started in a garage.\n\n' +
  '2\n00:00:02,000 --> 00:00:04,000\nNobody believed it would work.\n\n' +
  '3\n00:00:04,000 --> 00:00:05,500\nHonestly, neither did I.\n';

const fixture = recordingFixture('orvane-kept-fixtures-', 'Harbour interview.mp4', 6);

/** How long the application waits for a page that does not answer its closing request. */
const CLOSE_ANSWER_BOUND_MS = 3000;

/** A home holding one project of `plans` with a six-line transcript; opened through the drawer. */
function projectHome(prefix, plans) {
  const setup = interviewHome({ catalogue: { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: Buffer.alloc(1), address: 'http://127.0.0.1:9/' }, prefix });
  const projectFile = writeProject(path.join(setup.home, 'Harbour project'), { recording: fixture.recording, plans, cueCount: 6 });
  return { ...setup, projectFile, stored: () => JSON.parse(readFileSync(projectFile, 'utf8')) };
}

function inApp(home, env, work, display = fixture.display) {
  return inRecordedApp({ display, home, env }, work);
}

test('a Director’s Vision and a target length typed 1.5 s before the window closes are there after a restart', async () => {
  const setup = projectHome('orvane-kept-vision-', []);
  try {
    await inApp(setup.home, setup.env, async ({ app, closeWindow }) => {
      await openThroughDrawer(app, setup.dialogScript, setup.projectFile, 'vision');
      await typeInto(app, '.vision-text', 'Open on the tide.', { clear: true });
      await typeInto(app, '.target-length input', '4', { clear: true });
      // The premise: the window closes 1.5 s after the last keystroke, whatever is saved by then.
      await sleep(1500);
      await closeWindow();
    });
    assert.equal(setup.stored().directorVision, 'Open on the tide.');
    assert.equal(setup.stored().brief.targetDurationMinutes, 4);

    await inApp(setup.home, setup.env, async ({ app, closeWindow }) => {
      await openThroughDrawer(app, setup.dialogScript, setup.projectFile, 'vision');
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
          await openThroughDrawer(session.app, setup.dialogScript, setup.projectFile, row.screen);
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
      await openThroughDrawer(app, setup.dialogScript, projectFile, 'vision');
      await typeInto(app, '.vision-text', 'Open on the tide.', { clear: true });
      await app.waitFor('return /No space left on device/.test(document.querySelector(".toast")?.textContent ?? "")');
      askToClose();
      await app.waitFor('return document.querySelector(".close-question p") !== null');
      // What the question says is so: the copy exists while it is asked.
      const asked = await app.execute('return document.querySelector(".close-question").textContent');
      assert.match(asked, /Orvane kept a copy and offers it when you open the project again\./);
      assert.deepEqual(keptVisions(), ['Open on the tide.']);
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
      await openThroughDrawer(app, setup.dialogScript, projectFile, 'vision');
      await app.waitFor('return /No space left on device/.test(document.querySelector(".rescue-offer")?.textContent ?? "")');
      await app.clickButton('.rescue-offer', 'Restore');
      await app.waitFor('return document.querySelector(".vision-text").value === "Open on the tide."');
      await waitUntil(() => stored().directorVision === 'Open on the tide.', 'the restored line to be saved');
      await waitUntil(() => keptVisions().length === 0, 'the kept copy to go once restored');
      await closeWindow();
    });

    disk.fill();
    await inApp(setup.home, setup.env, async ({ app, signal }) => {
      await openThroughDrawer(app, setup.dialogScript, projectFile, 'vision');
      await typeInto(app, '.vision-text', 'Ended from a terminal on a full disk.', { clear: true });
      // The premise: the signal comes right after the last key, before the page's pause could save.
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
      await openThroughDrawer(app, setup.dialogScript, setup.projectFile, 'vision');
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
          await openThroughDrawer(app, setup.dialogScript, projectFile, 'vision');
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
      await openThroughDrawer(app, setup.dialogScript, setup.projectFile, 'vision');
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
      await openThroughDrawer(app, setup.dialogScript, setup.projectFile, 'review');
      await app.click('button[aria-label="Options for Newest"]');
      await app.clickButton('.version-menu', 'Delete');
      await app.call('POST', '/alert/accept', {});
      await app.waitFor('return document.querySelectorAll(".version-title").length === 1');
      await closeWindow();
    });
    assert.deepEqual(setup.stored().plans.map((plan) => plan.id), ['v-1']);

    await inApp(setup.home, setup.env, async ({ app, closeWindow }) => {
      await openThroughDrawer(app, setup.dialogScript, setup.projectFile, 'review');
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
