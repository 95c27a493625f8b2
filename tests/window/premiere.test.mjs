// Premiere Pro through the real window, with the panel played over the local HTTP bridge:
// pairing by code in the pairing dialog; a clip request opening the new-interview dialog,
// whose interview is created, transcribed by the stand-in speech tool and acknowledged to
// the panel; and a version sent from the review screen, read back by the panel, whose
// receipt the card then shows; and a pairing answered while a refinement covers the review
// screen (binds the story service's fixed port: run under
// flock /tmp/orvane-port-47851.lock).
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { cut, openFromProjectsScreen, VERSION_ID, writeStoredProject } from './export_support.mjs';
import { freePort, recordingFixture, repositoryRoot, waitUntil } from './harness.mjs';
import { inSession, interviewHome, MODEL_FILE, openInterviewSession, removeFolder } from './interview_support.mjs';
import { clipRequest, httpPanel } from './premiere_panel.mjs';
import { modelBytes } from './speech_support.mjs';

const { startStoryService } = await import(path.join(repositoryRoot, 'tools/story-service/server.mjs'));
// The page is built against the stand-in's fixed loopback address (scripts/lib/common.sh).
const SERVICE_PORT = 47851;

const SRT = '1\n00:00:00,500 --> 00:00:02,500\nWe started in a garage.\n\n2\n00:00:03,000 --> 00:00:05,500\nNobody believed it would work.\n';
const DIALOG = '.modal-backdrop.premiere-pairing [role="dialog"]';

const fixture = recordingFixture('orvane-premiere-fixtures-', 'Harbour interview.mov', 6);

/** The application with the stand-in speech tool and a model, its local bridge on a port of its own, and the panel. */
async function withPremiereApp(work) {
  const model = modelBytes(64 * 1024);
  const setup = interviewHome({
    catalogue: { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: model, address: 'http://127.0.0.1:9/none.bin' },
    preinstalled: model,
  });
  setup.resources.scenario({ srt: SRT });
  const port = await freePort();
  setup.env.ORVANE_PREMIERE_LOCAL_PORT = String(port);
  const panel = httpPanel(port);
  try {
    await inSession(await openInterviewSession(fixture.display, setup), async (s) => {
      // A user who already chose Premiere Pro: Getting started, which holds the pairing
      // dialog back, does not open.
      await s.app.execute(`localStorage.setItem('ov-platform-setup-v1', '{"version":1,"completed":true,"platform":"premiere"}')`);
      await s.app.navigate();
      await s.app.waitFor('return document.querySelector(\'section[data-screen="projects"]\') !== null');
      await work(s, panel);
    });
  } finally {
    panel.close();
    await removeFolder(setup.home);
  }
}

/** The panel asks to pair, and the user allows its code in the dialog after comparing it. */
async function pairThroughDialog(s, panel) {
  const code = await panel.pair();
  await s.waitForText(`${DIALOG} strong`, code);
  assert.equal(await s.textOf(`${DIALOG} h2`), 'Allow this Premiere panel to connect?');
  assert.equal(await panel.pairState(), 'pending');
  await s.clickButton(DIALOG, 'Allow connection');
  await waitUntil(async () => (await panel.pairState()) === 'approved', 'the approved pairing');
  await s.app.waitFor(`return document.querySelector('${DIALOG}') === null`);
}

/** A stored project of the recording with two passages on whole frames at 25 fps, with no padding: 0.4–2.4 s and 3.0–5.6 s. */
function writeTwoPassageProject(folder, name, more = {}) {
  writeStoredProject(folder, {
    name,
    recording: fixture.recording,
    media: { durationSeconds: 6, width: 320, height: 240, fps: 25, audioChannels: 1 },
    cues: [
      [0.4, 2.4, 'We started in a garage.'],
      [3.0, 5.6, 'Nobody believed it would work.'],
    ],
    cuts: [cut('p1', 1, 1, 'We started in a garage.'), cut('p2', 2, 2, 'Nobody believed it would work.')],
    cutPaddingSeconds: 0,
    ...more,
  });
}

test('a panel pairs by code through the dialog and then reaches the bridge folder', async () => {
  await withPremiereApp(async (s, panel) => {
    assert.equal((await panel.hello()).body.product, 'Orvane');
    assert.equal((await panel.list()).status, 401);
    await pairThroughDialog(s, panel);
    const listing = await panel.list();
    assert.equal(listing.status, 200);
    assert.ok(Array.isArray(listing.body));
  });
});

test('a clip request opens the new-interview dialog, and Create interview makes, transcribes and acknowledges it', async () => {
  await withPremiereApp(async (s, panel) => {
    await pairThroughDialog(s, panel);
    await panel.open();
    const request = clipRequest('clip-harbour-0001', fixture.recording, 150);
    assert.equal((await panel.put('clip-harbour-0001.source.json', request)).status, 200);

    // Step 2 of the dialog, from Premiere, named after the clip, at Premiere's frame rate.
    await s.waitForText('[data-testid="origin-premiere"] strong', 'Harbour');
    assert.equal(await s.app.execute('return document.querySelector(\'[data-step="2"] input[type="text"]\').value'), 'Harbour interview');
    const setupStage = await waitUntil(async () => {
      const workflow = await panel.get('workflow.json');
      return workflow.status === 200 && workflow.body.stage === 'setup' ? workflow.body : null;
    }, 'the workflow stage "setup"');
    assert.equal(setupStage.jobId, 'clip-harbour-0001');

    await s.app.waitFor('return document.querySelector(\'[data-testid="create-interview"]\')?.disabled === false');
    await s.click('[data-testid="create-interview"]');
    const { document, transcript } = await s.waitForProject('Harbour interview', (d, t) => d.transcription !== undefined && t !== '');
    assert.equal(transcript, SRT);
    assert.deepEqual(document.premiereSource, request.source);
    assert.equal(document.premiereRequestId, 'clip-harbour-0001');
    assert.equal(document.exportSettings.fps, 25);

    const answer = await panel.get('clip-harbour-0001.accepted.json');
    assert.equal(answer.status, 200);
    assert.equal(answer.body.state, 'accepted');
    assert.equal(answer.body.jobId, 'clip-harbour-0001');
    // The heartbeat follows the new project, and the answered request is listed no more.
    await waitUntil(async () => (await panel.get('workflow.json')).body?.stage === 'vision', 'the workflow stage "vision"');
    const status = await s.app.invoke('premiere_status');
    assert.equal(status.ok, true, status.error);
    assert.equal(status.value.state, 'Connected');
    assert.deepEqual(status.value.requests, []);
  });
});

test('a version sent from the review screen reaches the panel in the clip’s frames, and its receipt shows on the card', async () => {
  await withPremiereApp(async (s, panel) => {
    const name = 'Harbour interview';
    const folder = path.join(s.dataFolder, 'Projects', name);
    const { source } = clipRequest('clip-harbour-0002', fixture.recording, 150);
    writeTwoPassageProject(folder, name);
    const file = path.join(folder, 'project.json');
    const transcription = { sourcePath: fixture.recording, sourceName: path.basename(fixture.recording), model: 'large-v3-turbo', engineVersion: 'whisper.cpp', language: 'auto', audioStream: 1, durationSeconds: 6, createdAt: '2026-01-01T10:00:00.000Z' };
    writeFileSync(file, JSON.stringify({ ...JSON.parse(readFileSync(file, 'utf8')), premiereSource: source, premiereRequestId: 'clip-harbour-0002', transcription }, null, 2));

    await pairThroughDialog(s, panel);
    await panel.open();
    await openFromProjectsScreen(s.app, name, folder);
    const card = `article[data-version-id="${VERSION_ID}"] .premiere-handoff`;
    await s.waitForText(`${card} p`, '2 editable selections → Harbour. Creates a separate sequence and preserves source audio channels.');
    await s.app.waitFor(`return document.querySelector('${card} button')?.disabled === false`);
    await s.clickButton(card, 'Send to Premiere');
    // Premiere Pro cannot be opened here, so the card asks the user to open it.
    await s.waitForText(`${card} [role="status"]`, 'Sent. Open Premiere to create the rough-cut sequence.');

    const listing = await panel.list();
    const stories = listing.body.filter((entry) => entry.endsWith('.story.json'));
    assert.equal(stories.length, 1);
    const story = (await panel.get(stories[0])).body;
    assert.deepEqual(story.ranges, [
      { endFrame: 60, name: 'Passage p1', startFrame: 10 },
      { endFrame: 140, name: 'Passage p2', startFrame: 75 },
    ]);
    assert.equal(story.title, 'Harbour interview — Story');
    assert.deepEqual(story.audio, { preserveSourceChannels: true, transcriptionStream: 1 });
    assert.deepEqual(story.source, source);
    // The job id is the digest of the message without its id and time, in message order.
    const { protocol, kind, versionId, title, audio, ranges } = story;
    const content = JSON.stringify({
      protocol, kind, source, versionId, title,
      audio: { transcriptionStream: audio.transcriptionStream, preserveSourceChannels: audio.preserveSourceChannels },
      ranges: ranges.map((range) => ({ name: range.name, startFrame: range.startFrame, endFrame: range.endFrame })),
    });
    assert.equal(story.jobId, `story-${createHash('sha256').update(content).digest('hex')}`);
    assert.equal(stories[0], `${story.jobId}.story.json`);

    assert.equal((await panel.put(`${story.jobId}.receipt.json`, { protocol: 1, jobId: story.jobId, state: 'complete' })).status, 200);
    await s.waitForText(`${card} [role="status"]`, 'Premiere confirmed that the sequence was created and saved.');
  });
});

test('a pairing is allowed while a refinement blocks the review screen', async () => {
  // The story job stays running for as long as the test needs.
  const service = await startStoryService({ port: SERVICE_PORT, runningReads: 10000 });
  try {
    await withPremiereApp(async (s, panel) => {
      const name = 'Harbour interview';
      const folder = path.join(s.dataFolder, 'Projects', name);
      writeTwoPassageProject(folder, name, {
        // As the story service's stand-in writes it, so that it takes the refinement up.
        editorialTrace: {
          source: 'orvane-story-service-stand-in',
          refinements: 0,
          passages: [
            { name: 'Garage', startCueId: 'cue-1', endCueId: 'cue-1', quote: 'We started in a garage.' },
            { name: 'Doubt', startCueId: 'cue-2', endCueId: 'cue-2', quote: 'Nobody believed it would work.' },
          ],
        },
        briefSnapshot: { directorVision: 'Start with the doubt.', targetDurationMinutes: 1 },
      });
      await openFromProjectsScreen(s.app, name, folder);
      await waitUntil(() => service.log().some((entry) => entry.path === '/api/v1/session'), 'the page’s credential', { timeout: 20000 });
      // The feedback box under the newest version.
      await s.type('section[data-screen="review"] .feedback-box textarea', 'Start with the doubt.');
      await s.click('section[data-screen="review"] [data-testid="make-new-version"]');
      await s.app.waitFor('return document.querySelector(\'[data-testid="review-blocker"]\') !== null');

      const code = await panel.pair();
      await s.waitForText(`${DIALOG} strong`, code);
      // A WebDriver click lands on whatever is topmost at the button's centre, and fails when
      // that is another element.
      const blocked = () => s.app.execute('return document.querySelector(\'[data-testid="review-blocker"]\') !== null');
      assert.equal(await blocked(), true, 'the refinement blocks the review screen');
      await s.clickButton(DIALOG, 'Allow connection');
      await waitUntil(async () => (await panel.pairState()) === 'approved', 'the approved pairing');
      await s.app.waitFor(`return document.querySelector('${DIALOG}') === null`);
    });
  } finally {
    await service.close();
  }
});
