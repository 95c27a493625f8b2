// A project folder moved while it is open: what is typed afterwards cannot go into it, and
// belongs to the project wherever it is opened next, in the same run or after a restart. It
// is offered there, restoring it saves it into the folder's new place, and nothing asks to
// lose it on the way.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { recordingFixture, waitUntil } from './harness.mjs';
import { interviewHome, MODEL_FILE, removeFolder } from './interview_support.mjs';
import { inRecordedApp, typeInto } from './recorded_app.mjs';
import { openThroughDrawer, writeProject } from './review_support.mjs';

const fixture = recordingFixture('orvane-moved-fixtures-', 'Harbour interview.mp4', 6);

const TYPED = 'Open on the tide.';

/** Opens `projectFile` through the drawer while a project is open, and waits for the offer of its kept copy. */
async function openOfferingCopy(app, dialogScript, projectFile) {
  writeFileSync(dialogScript, `${JSON.stringify({ path: projectFile })}\n`, { flag: 'a' });
  await app.click('button[aria-label="Open menu"]');
  await app.clickButton('aside.drawer', 'Open saved project');
  await app.waitFor('return document.querySelector(".rescue-offer, .close-question") !== null', { timeout: 15000 });
  assert.equal(await app.execute('return document.querySelector(".close-question")?.textContent ?? null'), null, 'opening asked to lose the line');
}

async function restoreTheLine(app, movedFile, keptFolder) {
  await app.clickButton('.rescue-offer', 'Restore');
  await app.waitFor(`return document.querySelector(".vision-text").value === ${JSON.stringify(TYPED)}`);
  await waitUntil(() => JSON.parse(readFileSync(movedFile, 'utf8')).directorVision === TYPED, 'the line to be saved in the new place');
  await waitUntil(() => !existsSync(keptFolder) || readdirSync(keptFolder).length === 0, 'the kept copy to go once restored');
}

for (const restart of [false, true]) {
  const when = restart ? 'after a restart' : 'in the same run';
  test(`a line typed into a project whose folder was moved while open is offered when it is opened from its new place ${when}`, async () => {
    const setup = interviewHome({
      catalogue: { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: Buffer.alloc(1), address: 'http://127.0.0.1:9/' },
      prefix: 'orvane-moved-',
    });
    const start = { display: fixture.display, home: setup.home, env: setup.env };
    const projectFile = writeProject(path.join(setup.home, 'Harbour project'), { recording: fixture.recording, plans: [], cueCount: 6 });
    const movedFolder = path.join(setup.home, 'Archive', 'Harbour project');
    const movedFile = path.join(movedFolder, 'project.json');
    const keptFolder = path.join(setup.dataFolder, 'Kept edits');
    try {
      await inRecordedApp(start, async ({ app, askToClose, closeWindow, waitForTheEnd }) => {
        await openThroughDrawer(app, setup.dialogScript, projectFile, 'vision');
        mkdirSync(path.dirname(movedFolder));
        renameSync(path.dirname(projectFile), movedFolder);
        await typeInto(app, '.vision-text', TYPED, { clear: true });
        await app.waitFor('return /has been moved or deleted/.test(document.querySelector(".toast")?.textContent ?? "")');
        if (!restart) {
          await openOfferingCopy(app, setup.dialogScript, movedFile);
          await restoreTheLine(app, movedFile, keptFolder);
          await closeWindow();
          return;
        }
        askToClose();
        await app.waitFor('return document.querySelector(".close-question p") !== null');
        const asked = await app.execute('return document.querySelector(".close-question").textContent');
        assert.match(asked, /Orvane kept a copy and offers it when you open the project again\./);
        // The window goes at once, and WebDriver's answer to the click may go with it.
        await app.clickButton('.close-question', 'Close').catch(() => undefined);
        await waitForTheEnd(Date.now());
      });
      if (restart) {
        assert.equal(JSON.parse(readFileSync(movedFile, 'utf8')).directorVision, 'A portrait of the harbour.');
        // A new run takes the dialogs' answers from the first line again.
        writeFileSync(setup.dialogScript, '');
        await inRecordedApp(start, async ({ app, closeWindow }) => {
          await openThroughDrawer(app, setup.dialogScript, movedFile, 'vision');
          await app.waitFor('return document.querySelector(".rescue-offer") !== null', { timeout: 15000 });
          assert.equal(await app.execute('return document.querySelector(".close-question")'), null);
          await restoreTheLine(app, movedFile, keptFolder);
          await closeWindow();
        });
      }
      // Nothing was written to where the project was.
      assert.equal(existsSync(path.dirname(projectFile)), false);
    } finally {
      await removeFolder(setup.home);
    }
  });
}
