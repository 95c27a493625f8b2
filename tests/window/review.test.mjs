// The review screen through the real window: a passage preview played from the recording
// through the shell's local-file address, a drag reorder written to project.json, and a
// version deleted after the web view's confirmation.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { ELEMENT, makeHome, recordingFixture, removeHome, startOrvane, waitUntil, withApplicationOutput } from './harness.mjs';
import { cueTimes, openThroughDrawer, passage, version, writeProject } from './review_support.mjs';


const fixture = recordingFixture('orvane-review-fixtures-', 'Harbour #1 interview.mp4', 8);

/** The application with a project of `plans` open on the review screen. */
async function withReview(plans, work) {
  const home = makeHome('orvane-review-');
  const dialogScript = path.join(home, 'dialogs.jsonl');
  writeFileSync(dialogScript, '');
  const folder = path.join(home, 'Harbour project');
  const projectFile = writeProject(folder, { recording: fixture.recording, plans, cueCount: 6 });
  const app = await startOrvane({ display: fixture.display, home, env: { ORVANE_DIALOG_SCRIPT: dialogScript } });
  try {
    await openThroughDrawer(app, dialogScript, projectFile);
    await work(app, { projectFile, stored: () => JSON.parse(readFileSync(projectFile, 'utf8')) });
  } catch (error) {
    throw withApplicationOutput(error, app.output());
  } finally {
    await app.close();
    removeHome(home);
  }
}

const passageIds = (app) =>
  app.execute(`return [...document.querySelectorAll('[data-version-id="v-1"] [data-passage-id]')].map((item) => item.dataset.passageId);`);

test('a boundary preview plays the recording from just before the boundary and stops just after it', async () => {
  // Cue 1 starts at 2 s: "Play start" plays 1.55 s to 2.35 s.
  const { start } = cueTimes(1);
  await withReview([version('v-1', 'Harbour cut', [passage('p1', 1), passage('p2', 3)])], async (app) => {
    await app.clickButton('[data-passage-id="p1"]', '1. Line 1 of the harbour story.');
    await app.clickButton('[data-passage-id="p1"]', 'Adjust timing');
    await app.clickButton('[data-passage-id="p1"]', 'Play start');
    const played = await app.executeAsync(
      `const done = arguments[arguments.length - 1];
       const started = Date.now();
       const look = () => {
         const audio = document.querySelector('audio[data-testid="passage-preview"]');
         if (audio && audio.paused && audio.played.length > 0) {
           return done({ src: audio.src, currentTime: audio.currentTime, from: audio.played.start(0), to: audio.played.end(audio.played.length - 1), error: audio.error && audio.error.message });
         }
         if (Date.now() - started > 15000) return done({ timedOut: true, toast: document.querySelector('.toast')?.textContent ?? null, error: audio?.error?.message ?? null });
         setTimeout(look, 20);
       };
       look();`,
    );
    assert.equal(played.timedOut, undefined, JSON.stringify(played));
    assert.match(played.src, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/.*\/Harbour%20%231%20interview\.mp4$/);
    assert.ok(Math.abs(played.from - (start - 0.45)) < 0.05, `played from ${played.from}`);
    // It stops at the first time update at or after 2.35 s; time updates come every quarter second at most.
    assert.ok(played.currentTime >= start + 0.35 && played.currentTime < start + 0.35 + 0.3, `stopped at ${played.currentTime}`);
    assert.ok(Math.abs(played.to - played.currentTime) < 0.05, `played to ${played.to}`);
    const toast = await app.execute('return document.querySelector(".toast")?.textContent ?? null');
    assert.equal(toast, null);
  });
});

test('a passage dragged by its handle onto another is saved in its new place in project.json', async () => {
  const plans = [version('v-1', 'Harbour cut', [passage('p1', 1), passage('p2', 3), passage('p3', 5), passage('p4', 6)])];
  await withReview(plans, async (app, project) => {
    // The review screen arrives with its chunk: wait for the whole list before reading it.
    await app.waitFor(`return document.querySelectorAll('[data-version-id="v-1"] [data-passage-id]').length === 4`);
    assert.deepEqual(await passageIds(app), ['p1', 'p2', 'p3', 'p4']);
    const handle = await app.find('[data-passage-id="p1"] .passage-handle');
    const target = await app.find('[data-passage-id="p3"] .passage-toggle');
    await app.call('POST', '/actions', {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', origin: { [ELEMENT]: handle }, x: 0, y: 0 },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerMove', origin: { [ELEMENT]: handle }, x: 0, y: 12, duration: 100 },
            { type: 'pointerMove', origin: { [ELEMENT]: target }, x: 0, y: 0, duration: 200 },
            { type: 'pointerUp', button: 0 },
          ],
        },
      ],
    });
    await app.call('DELETE', '/actions');
    await app.waitFor(`return document.querySelector('[data-version-id="v-1"] [data-passage-id]')?.dataset.passageId === 'p2'`);
    assert.deepEqual(await passageIds(app), ['p2', 'p3', 'p1', 'p4']);
    const order = () => project.stored().plans[0].cuts.map((cut) => cut.id).join();
    await waitUntil(() => order() === 'p2,p3,p1,p4', 'the new order in project.json', { timeout: 10000 }).catch((error) => {
      assert.fail(`${error.message}; project.json holds ${order()}`);
    });
    assert.equal(await app.execute('return document.querySelector(".passage-dragging, .passage-drop-target") === null'), true);
  });
});

test('deleting a version asks first, and only a confirmed deletion removes it', async () => {
  const plans = [
    version('v-3', 'Newest', [passage('a', 5)]),
    version('v-2', 'Middle', [passage('b', 3)]),
    version('v-1', 'Oldest', [passage('c', 1)]),
  ];
  await withReview(plans, async (app, project) => {
    const titles = () => app.execute('return [...document.querySelectorAll(".version-title")].map((title) => title.textContent)');
    const labels = () =>
      app.execute('return [...document.querySelectorAll(".version-toggle")].map((toggle) => toggle.firstChild.textContent)');
    for (const answer of ['dismiss', 'accept']) {
      await app.click('button[aria-label="Options for Middle"]');
      await app.clickButton('.version-menu', 'Delete');
      assert.equal(await app.call('GET', '/alert/text'), 'Delete Middle?');
      await app.call('POST', `/alert/${answer}`, {});
      await app.waitFor('return document.querySelector(".version-menu") === null');
    }
    assert.deepEqual(await titles(), ['Newest', 'Oldest']);
    assert.deepEqual(await labels(), ['Version 2 · ', 'Version 1 · ']);
    // A confirmed deletion is written at once, with no other save.
    await waitUntil(() => project.stored().plans.length === 2, 'the deletion to reach project.json', { timeout: 10000 });
    assert.deepEqual(project.stored().plans.map((plan) => plan.id), ['v-3', 'v-1']);
  });
});
