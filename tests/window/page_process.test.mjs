// The window outlives its page's process: the page's web process is killed (as a crash in
// the software GL path kills it) while the review screen shows and a video export runs.
// The window loads the page again on the same project and screen with a toast; the export's
// converter and partial file are gone; exporting again works. A page that keeps dying is
// not reloaded in a loop: the fourth end within a minute shows a native message to quit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { appendFileSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { cut, exportFinished, openExportDialog, openFromProjectsScreen, writeStoredProject } from './export_support.mjs';
import {
  attachOrvane,
  killPageProcess,
  launchForAutomation,
  makeHome,
  processesStartedBy,
  recordingFixture,
  waitUntil,
  withApplicationOutput,
  xdotool,
} from './harness.mjs';

const PROJECT = 'Long Talk';
const SECONDS = 120;
const REOPENED = "Orvane's window stopped unexpectedly and was reopened.";

// Long enough that its export is still converting when the page is killed.
const fixture = recordingFixture('orvane-page-process-fixtures-', 'Long talk.mp4', SECONDS);

const named = (prefix) => processesStartedBy().filter((process) => process.name.startsWith(prefix));
const webProcesses = () => named('WebKitWebProces');

// A page's end also ends the WebDriver session on it: a new session is opened on the same
// window, without navigating, once the window has a page again.
async function pageBackOnReview(orvane, app, killedAt) {
  await app.close();
  const back = `return document.querySelector('section[data-screen="review"]') !== null &&
    document.querySelector('.toast')?.textContent === ${JSON.stringify(REOPENED)} &&
    document.querySelector('.project-title')?.textContent === ${JSON.stringify(PROJECT)}`;
  const session = await attachOrvane({ ...orvane, navigate: false });
  await waitUntil(() => session.execute(back).catch(() => false), 'the page to come back on the review screen', 10000);
  const reloaded = await session.execute('return performance.timeOrigin');
  return { session, reloadedAfter: Math.round(reloaded - killedAt), seenAfter: Date.now() - killedAt };
}

test('a killed page comes back on its project and screen, its export stopped and clean, and a page that keeps dying is let go', async (t) => {
  const home = makeHome('orvane-page-process-');
  const dialogScript = path.join(home, 'dialogs.jsonl');
  writeFileSync(dialogScript, '');
  const projectFolder = path.join(home, '.local/share/com.velquist/Projects', PROJECT);
  writeStoredProject(projectFolder, {
    name: PROJECT,
    recording: fixture.recording,
    media: { durationSeconds: SECONDS, width: 320, height: 240, fps: 25, audioChannels: 1 },
    cues: [[0.5, SECONDS - 1, 'Speaker 1: It took the whole afternoon.']],
    cuts: [cut('all', 1, 1, 'It took the whole afternoon.')],
    cutPaddingSeconds: 0,
  });
  const exports = path.join(home, 'Exports');
  mkdirSync(exports);
  const launched = await launchForAutomation({ display: fixture.display, home, env: { ORVANE_DIALOG_SCRIPT: dialogScript } });
  const orvane = { display: fixture.display, home, inspector: launched.inspector };
  let app = await attachOrvane(orvane);
  const startExport = async () => {
    await openExportDialog(app);
    await app.clickButton('.modal.export', 'Video');
    appendFileSync(dialogScript, `${JSON.stringify({ path: exports })}\n`);
    await app.clickButton('.modal.export', 'Choose…');
    await app.waitFor(`return document.querySelector('.modal.export input[type="text"]').value === ${JSON.stringify(exports)}`);
    await app.clickButton('.modal.export', 'Export');
  };
  try {
    await openFromProjectsScreen(app, PROJECT, projectFolder);
    await startExport();
    await waitUntil(() => named('ffmpeg').length > 0, 'the export to start its converter');

    const first = await pageBackOnReview(orvane, app, (killPageProcess(), Date.now()));
    app = first.session;
    // Figures for the record, not checked: they depend on the machine's load.
    t.diagnostic(
      `after the kill, the window loaded the page again at ${first.reloadedAfter} ms; the review screen ` +
        `with the toast was seen through a new WebDriver session at ${first.seenAfter} ms`,
    );
    await waitUntil(
      () => named('ffmpeg').length === 0 && readdirSync(exports).length === 0,
      'the converter to end and its partial file to go',
    );

    await startExport();
    assert.equal(await exportFinished(app), 'Export ready.');
    assert.deepEqual(readdirSync(exports).map((file) => path.extname(file)), ['.mp4']);

    // Two more ends within the minute are still reloaded; the fourth is not.
    for (let end = 2; end <= 3; end++) app = (await pageBackOnReview(orvane, app, (killPageProcess(), Date.now()))).session;
    await app.close();
    killPageProcess();
    const message = await waitUntil(() => {
      const run = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Orvane stopped$'], {
        env: { ...process.env, ...fixture.display.environment },
        encoding: 'utf8',
      });
      return run.status === 0 && run.stdout.trim();
    }, 'the native message');
    assert.deepEqual(webProcesses(), [], 'the page was loaded again after its fourth end');
    // The message's one button quits Orvane.
    xdotool(fixture.display, 'windowfocus', '--sync', message.split('\n')[0]);
    xdotool(fixture.display, 'key', 'Return');
    assert.deepEqual(await launched.exited, { code: 0, signal: null });
  } catch (error) {
    throw withApplicationOutput(error, launched.output());
  } finally {
    await app.close();
    await launched.stop();
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});
