// Story requests through the real window: a recording transcribed by the stand-in speech
// tool, "Get to work" answered by the story service stand-in, the new version's passages
// timed word by word by the native alignment (the stand-in speaks the cue texts), and the
// project folder holding the version after the application was restarted.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { recordingFixture, repositoryRoot, waitUntil } from './harness.mjs';
import { callLog, inSession, interviewHome, MODEL_FILE, openInterviewSession, removeFolder } from './interview_support.mjs';
import { modelBytes } from './speech_support.mjs';

const { startStoryService } = await import(path.join(repositoryRoot, 'tools/story-service/server.mjs'));

// The page is built against the stand-in's fixed loopback address (scripts/lib/common.sh).
const SERVICE_PORT = 47851;
const PROJECT = 'Founders interview';
const VISION = 'A warm portrait of the founders';
// Whether this page has received the answer to its credential request.
const CREDENTIAL_ANSWERED = `return performance.getEntriesByType('resource')
  .some((entry) => entry.name.endsWith('/api/v1/session') && entry.responseEnd > 0)`;

// [start ms, end ms, text] of each transcript line.
const CUES = [
  [500, 2500, 'We started in a garage.'],
  [2500, 4500, 'Nobody believed it would work.'],
  [4500, 7000, 'Honestly, neither did I.'],
  [7000, 9500, 'Then the first order came in.'],
  [9500, 12000, 'We shipped it that same night.'],
  [12000, 13500, 'That changed everything.'],
];
const srtTime = (ms) =>
  `${String(Math.floor(ms / 3600000)).padStart(2, '0')}:${String(Math.floor(ms / 60000) % 60).padStart(2, '0')}:` +
  `${String(Math.floor(ms / 1000) % 60).padStart(2, '0')},${String(ms % 1000).padStart(3, '0')}`;
const SRT = CUES.map(([from, to, text], i) => `${i + 1}\n${srtTime(from)} --> ${srtTime(to)}\n${text}\n`).join('\n');
// Each line's words spoken evenly from 0.3 s after its start to 0.3 s before its end, on
// the recording's time line: the stand-in hands every alignment window the words inside it.
const TIMELINE = CUES.map(([from, to, text]) => {
  const words = text.split(' ');
  const step = (to - from - 600) / words.length;
  return words.map((word, i) => ({ text: ` ${word}`, from: Math.round(from + 300 + i * step), to: Math.round(from + 300 + (i + 1) * step), p: 0.95 }));
});
const wordAt = (cue, index) => TIMELINE[cue].at(index);

const fixture = recordingFixture('orvane-story-fixtures-', `${PROJECT}.mov`, 14);

test('Get to work on a transcribed recording gives a version with word-timed cut points, kept across a restart', async () => {
  const service = await startStoryService({ port: SERVICE_PORT, runningReads: 2 });
  const model = modelBytes(64 * 1024);
  const setup = interviewHome({
    catalogue: { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: model, address: 'http://127.0.0.1:9/none.bin' },
    preinstalled: model,
  });
  setup.resources.scenario({ srt: SRT, timeline: TIMELINE });
  const folder = path.join(setup.dataFolder, 'Projects', PROJECT);
  const readProject = () => JSON.parse(readFileSync(path.join(folder, 'project.json'), 'utf8'));
  const sessionsAsked = () => service.log().filter((entry) => entry.path === '/api/v1/session').length;
  try {
    // A new interview from the recording, transcribed by the stand-in.
    await inSession(await openInterviewSession(fixture.display, setup), async (s) => {
      s.answerDialog(fixture.recording);
      await s.click('[data-testid="choose-source"]');
      await s.waitForText('[data-step="2"] [data-testid="interview-source"] strong', `${PROJECT}.mov`);
      await s.app.waitFor('return document.querySelector(\'[data-testid="create-interview"]\')?.disabled === false');
      await s.click('[data-testid="create-interview"]');
      await s.waitForProject(PROJECT, (document) => document.transcription !== undefined);
    });
    // The Director's Vision, as its screen would have stored it.
    writeFileSync(path.join(folder, 'project.json'), JSON.stringify({ ...readProject(), directorVision: VISION }, null, 2));

    let version;
    await inSession(await openInterviewSession(fixture.display, setup), async (s) => {
      await s.click('[data-testid="recent-project"]');
      await s.app.waitFor('return document.querySelector(\'[data-testid="get-to-work"]\')?.disabled === false');
      // This start's credential: asked for at start and held as soon as the service's
      // answer has reached the page, which the page's resource entry for it marks.
      await waitUntil(() => sessionsAsked() >= 2, 'the page’s credential request', { timeout: 20000 });
      await waitUntil(() => s.app.execute(CREDENTIAL_ANSWERED), 'the page’s credential', { timeout: 20000 });
      await s.click('[data-testid="get-to-work"]');
      await s.waitForText('[data-testid="work-status-line"]', /./);
      const { document } = await s.waitForProject(PROJECT, (d) => d.plans.length === 1 && d.storyRequest === undefined, 30000);
      await s.app.waitFor('return document.querySelector(\'section[data-screen="review"]\') !== null');

      [version] = document.plans;
      assert.equal(version.briefSnapshot.editDescription, VISION);
      assert.deepEqual(version.cuts.map((cut) => [cut.startCueId, cut.endCueId, cut.alignment]), [
        ['cue-1', 'cue-2', 'aligned'],
        ['cue-4', 'cue-5', 'aligned'],
      ]);
      // Each cut sits on the first and last spoken word, with 0.1 s before and 0.15 s after,
      // inside the lines' own times.
      const spoken = [
        { first: wordAt(0, 0), last: wordAt(1, -1), line: [0.5, 4.5] },
        { first: wordAt(3, 0), last: wordAt(4, -1), line: [7.0, 12.0] },
      ];
      version.cuts.forEach((cut, i) => {
        const { first, last, line } = spoken[i];
        assert.deepEqual([cut.originalStart, cut.originalEnd], line);
        assert.ok(Math.abs(cut.speechStart - first.from / 1000) < 1e-6, `passage ${i + 1} speech start ${cut.speechStart}`);
        assert.ok(Math.abs(cut.speechEnd - last.to / 1000) < 1e-6, `passage ${i + 1} speech end ${cut.speechEnd}`);
        assert.ok(Math.abs(cut.alignedStart - (first.from / 1000 - 0.1)) < 1e-6, `passage ${i + 1} start ${cut.alignedStart}`);
        assert.ok(Math.abs(cut.alignedEnd - (last.to / 1000 + 0.15)) < 1e-6, `passage ${i + 1} end ${cut.alignedEnd}`);
        assert.ok(cut.alignedStart > line[0] && cut.alignedEnd < line[1]);
      });
      const keys = Object.keys(document.alignmentCache);
      const base = `${fixture.recording}:${document.transcription.audioStream}:auto:large-v3-turbo:whisper-token-v1:`;
      assert.deepEqual(keys, [`${base}0.500-4.500`, `${base}7.000-12.000`]);

      // One speech-tool run over the two windows after the transcription's.
      const calls = callLog(setup.resources);
      assert.equal(calls.length, 2);
      assert.deepEqual(calls[1].filter((arg) => arg.endsWith('.wav')).map((arg) => path.basename(arg)), ['alignment-0.wav', 'alignment-1.wav']);
      const submissions = service.log().filter((entry) => entry.method === 'POST' && entry.path === '/api/v1/jobs');
      assert.equal(submissions.length, 1);
      assert.equal(submissions[0].body.cues.length, CUES.length);
      const jobId = service.log().find((entry) => entry.method === 'GET' && entry.path.startsWith('/api/v1/jobs/')).path.split('/').pop();
      await waitUntil(() => service.job(jobId)?.acknowledged, 'the acknowledgement', { timeout: 20000 });
    });

    // Restarted and reopened: the version is in the folder as it was saved.
    await inSession(await openInterviewSession(fixture.display, setup), async (s) => {
      await s.click('[data-testid="recent-project"]');
      await s.app.waitFor('return document.querySelector(\'section[data-screen="review"]\') !== null');
      const reopened = readProject();
      assert.deepEqual(reopened.plans, [version]);
      assert.equal(reopened.storyRequest, undefined);
    });
  } finally {
    await service.close();
    await removeFolder(setup.home);
  }
});
