// "Keep open", the user's answer when the window is closed with an edit that cannot be
// written, calls the close off: Orvane is the user's again as before the close. A crash of
// its page's process afterwards loads the page again, as it does for any crash, instead of
// quitting Orvane as if it were still ending.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { attachOrvane, buildDir, killPageProcess, launchForAutomation, recordingFixture, waitUntil, withApplicationOutput } from './harness.mjs';
import { interviewHome, MODEL_FILE, removeFolder } from './interview_support.mjs';
import { openThroughDrawer, writeProject } from './review_support.mjs';

const REOPENED = "Orvane's window stopped unexpectedly and was reopened.";

const fixture = recordingFixture('orvane-called-off-fixtures-', 'Harbour interview.mp4', 6);

function mount(...args) {
  const mounted = spawnSync('mount', args, { encoding: 'utf8' });
  assert.equal(mounted.status, 0, `mount ${args.join(' ')} failed (the test runs as root): ${mounted.stderr}`);
}

/** A project on a small disk that has become read-only since it was written: every save of it fails. */
function projectOnReadOnlyDisk(home) {
  const disk = path.join(home, 'Read-only disk');
  mkdirSync(disk);
  mount('-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', disk);
  const projectFile = writeProject(path.join(disk, 'Harbour project'), { recording: fixture.recording, plans: [], cueCount: 6 });
  mount('-o', 'remount,ro', disk);
  return { projectFile, unmount: () => spawnSync('umount', [disk]) };
}

test('after “Keep open”, a crash of the page’s process loads the page again and Orvane goes on', async () => {
  const setup = interviewHome({
    catalogue: { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: Buffer.alloc(1), address: 'http://127.0.0.1:9/' },
    prefix: 'orvane-called-off-',
  });
  const project = projectOnReadOnlyDisk(setup.home);
  const launched = await launchForAutomation({ display: fixture.display, home: setup.home, env: setup.env });
  const orvane = { display: fixture.display, home: setup.home, inspector: launched.inspector };
  let app = await attachOrvane(orvane);
  try {
    await openThroughDrawer(app, setup.dialogScript, project.projectFile, 'vision');
    const vision = await app.find('.vision-text');
    await app.call('POST', `/element/${vision}/clear`, {});
    await app.call('POST', `/element/${vision}/value`, { text: 'Open on the tide.' });
    await app.waitFor('return /Read-only file system/.test(document.querySelector(".toast")?.textContent ?? "")');

    const closed = spawnSync(path.join(buildDir, 'tests', 'window', 'orvane_close_window'), ['Orvane'], {
      env: { ...process.env, ...fixture.display.environment },
      encoding: 'utf8',
    });
    assert.equal(closed.status, 0, closed.stderr);
    await app.waitFor('return document.querySelector(".close-question") !== null');
    await app.clickButton('.close-question', 'Keep open');
    await app.waitFor('return document.querySelector(".close-question") === null');
    // The page tells Orvane the close is called off as the question goes; a command sent
    // after it is answered after it, so once this answer is back Orvane has had the page's.
    const stored = await app.invoke('plugin:fs|read_text_file', { path: project.projectFile });
    assert.equal(JSON.parse(stored.value).directorVision, 'A portrait of the harbour.', 'the line was written after all');

    killPageProcess();
    await app.close();
    app = await attachOrvane({ ...orvane, navigate: false });
    const back = `return document.querySelector('section[data-screen="vision"]') !== null &&
      document.querySelector('.toast')?.textContent === ${JSON.stringify(REOPENED)}`;
    await waitUntil(() => app.execute(back).catch(() => false), 'the page to come back on the Vision screen', 15000);
    assert.equal(launched.child.exitCode, null, 'Orvane ended with its page');
    assert.equal(launched.child.signalCode, null, 'Orvane ended with its page');
  } catch (error) {
    throw withApplicationOutput(error, launched.output());
  } finally {
    await app.close();
    await launched.stop();
    project.unmount();
    await removeFolder(setup.home);
  }
});
