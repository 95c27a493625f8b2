// The whole home on one disk that fills, the project folder and Orvane's own data folder
// together: the close's question says only what is so (no copy could be kept there either),
// and the way it offers, a copy of the project on another disk, keeps the line typed. Once
// space is back the project is still among "Your projects", and the copy opens with the line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { makeHome, recordingFixture, waitUntil } from './harness.mjs';
import { interviewHome, MODEL_FILE, removeFolder } from './interview_support.mjs';
import { inRecordedApp, smallDisk, typeInto } from './recorded_app.mjs';
import { openThroughDrawer, writeProject } from './review_support.mjs';

const fixture = recordingFixture('orvane-full-home-fixtures-', 'Harbour interview.mp4', 6);

const TYPED = 'Open on the tide.';

/** A home that is a small disk of its own, set up as the interview tests' homes are. */
function homeOnSmallDisk() {
  const home = makeHome('orvane-full-home-');
  const disk = smallDisk(home, '64m');
  for (const sub of ['.local/share', '.cache', '.config', 'tmp']) mkdirSync(path.join(home, sub), { recursive: true });
  const setup = interviewHome({ catalogue: { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: Buffer.alloc(1), address: 'http://127.0.0.1:9/' }, home });
  return { ...setup, disk };
}

test('the whole home full: the close says no copy could be kept, and the copy saved on another disk holds the line after a restart', async () => {
  const setup = homeOnSmallDisk();
  // Another disk: where the user saves the copy, and where the test keeps its own records
  // and its answers to the application's dialogs (nothing can be written to the home).
  const elsewhere = makeHome('orvane-full-home-elsewhere-');
  const dialogScript = path.join(elsewhere, 'dialogs.jsonl');
  writeFileSync(dialogScript, '');
  const start = { display: fixture.display, home: setup.home, env: { ...setup.env, ORVANE_DIALOG_SCRIPT: dialogScript }, records: elsewhere };
  const projectFile = writeProject(path.join(setup.home, 'Harbour project'), { recording: fixture.recording, plans: [], cueCount: 6 });
  const recentList = path.join(setup.dataFolder, 'recent-projects.json');
  const keptFolder = path.join(setup.dataFolder, 'Kept edits');
  const copyFile = path.join(elsewhere, 'Harbour (copy)', 'project.json');
  try {
    await inRecordedApp(start, async ({ app, askToClose, waitForTheEnd }) => {
      await openThroughDrawer(app, dialogScript, projectFile, 'vision');
      await waitUntil(() => existsSync(recentList) && readFileSync(recentList, 'utf8').includes('Harbour project'), 'the list of projects to be kept');
      setup.disk.fill();
      await typeInto(app, '.vision-text', TYPED, { clear: true });
      await app.waitFor('return /No space left on device/.test(document.querySelector(".toast")?.textContent ?? "")');
      askToClose();
      await app.waitFor('return document.querySelector(".close-question p") !== null');
      const asked = await app.execute('return document.querySelector(".close-question").textContent');
      assert.match(asked, /Orvane could not keep a copy either: .*No space left on device/);
      assert.doesNotMatch(asked, /Orvane kept a copy/);
      assert.equal(existsSync(keptFolder) ? readdirSync(keptFolder).length : 0, 0, 'a kept copy is there after all');
      writeFileSync(dialogScript, `${JSON.stringify({ path: elsewhere })}\n`, { flag: 'a' });
      // The window goes once the copy is saved, and WebDriver's answer to the click may go
      // with it; a click that did not reach the page leaves the application running.
      await app.clickButton('.close-question', 'Save a copy elsewhere…').catch(() => undefined);
      await waitForTheEnd(Date.now());
    });
    assert.equal(JSON.parse(readFileSync(projectFile, 'utf8')).directorVision, 'A portrait of the harbour.');
    const copy = JSON.parse(readFileSync(copyFile, 'utf8'));
    assert.equal(copy.directorVision, TYPED);
    assert.equal(copy.name, 'Harbour (copy)');

    setup.disk.free();
    // A new run takes the dialogs' answers from the first line again.
    writeFileSync(dialogScript, '');
    await inRecordedApp(start, async ({ app, closeWindow }) => {
      await app.waitFor('return /Harbour/.test(document.querySelector(".project-grid")?.textContent ?? "")');
      await openThroughDrawer(app, dialogScript, copyFile, 'vision');
      await app.waitFor(`return document.querySelector(".vision-text").value === ${JSON.stringify(TYPED)}`);
      await closeWindow();
    });
  } finally {
    setup.disk.unmount();
    await removeFolder(setup.home);
    await removeFolder(elsewhere);
  }
});
