// New interviews through the real window: the projects screen and the two-step dialog
// with scripted file dialogs, the speech model downloaded from a loopback server, the
// stand-in speech tool transcribing (or failing), and the project folder on disk.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { buildDir, makeHome, startDisplay } from './harness.mjs';
import { callLog, MODEL_FILE, withInterviewApp as withApp } from './interview_support.mjs';
import { ffmpeg, modelBytes, startModelServer, writeTwoTrackRecording } from './speech_support.mjs';

const THREE_CUES =
  '1\n00:00:00,500 --> 00:00:02,000\nWe started in a garage.\n\n' +
  '2\n00:00:02,000 --> 00:00:04,000\nNobody believed it would work.\n\n' +
  '3\n00:00:04,000 --> 00:00:05,500\nHonestly, neither did I.\n';
const TWO_CUES = '1\n00:00:01,000 --> 00:00:02,500\nHello there.\n\n2\n00:00:03,000 --> 00:00:04,000\nSecond line.\n';

// curl must not go through a proxy of the machine running the tests.
for (const name of ['http_proxy', 'https_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'all_proxy', 'ALL_PROXY']) delete process.env[name];

let display;
let fixtures;
const withInterviewApp = (options, work) => withApp(display, options, work);
let recording;
let tone;
before(async () => {
  display = await startDisplay();
  fixtures = makeHome('orvane-interview-fixtures-');
  recording = writeTwoTrackRecording(path.join(fixtures, 'Harbour interview.mov'));
  tone = path.join(fixtures, 'tone.wav');
  ffmpeg(['-f', 'lavfi', '-i', 'sine=frequency=330:duration=3', '-ac', '1', '-ar', '48000', tone]);
});
after(async () => {
  await display?.stop();
  if (fixtures) rmSync(fixtures, { recursive: true, force: true });
});

const statusLine = 'section[data-screen="vision"] [data-testid="transcription-status-line"]';

test('a recording with two audio tracks: model downloaded, default track transcribed with progress, project on disk', async () => {
  const model = modelBytes(2 * 1024 * 1024);
  const server = await startModelServer({ [MODEL_FILE]: model }, { chunks: 10, chunkDelayMs: 200 });
  const catalogue = { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: model, address: server.address(MODEL_FILE) };
  try {
    await withInterviewApp({ catalogue }, async (s) => {
      const control = path.join(s.app.home, 'tmp', 'go-on');
      s.resources.scenario({ srt: THREE_CUES, controlFile: control, waitAtPercent: 50 });

      s.answerDialog(recording);
      await s.click('[data-testid="choose-source"]');
      await s.waitForText('[data-step="2"] [data-testid="interview-source"] strong', 'Harbour interview.mov');
      const step = await s.app.execute(`
        const dialog = document.querySelector('[data-step="2"]');
        const track = [...dialog.querySelectorAll('label')].find((l) => l.textContent.startsWith('Audio track'));
        const select = track?.querySelector('select');
        return {
          name: dialog.querySelector('input[type="text"]').value,
          track: select?.value ?? null,
          tracks: select ? [...select.options].map((o) => o.value) : [],
        };`);
      assert.deepEqual(step, { name: 'Harbour interview', track: '2', tracks: ['1', '2'] });

      // No model yet: "Create interview" waits for the download, whose banner shows progress.
      await s.waitForText('[data-testid="download-model"]', 'Download transcriber model');
      assert.equal(await s.enabled('[data-testid="create-interview"]'), false);
      await s.click('[data-testid="download-model"]');
      await s.waitForText('[data-testid="model-download-line"]', /^Fast · large-v3-turbo · \d+ \/ 2 MB · \d+:\d\d$/);
      await s.waitForText('.toast', 'Local transcriber is ready.');
      assert.equal(await s.textOf('[data-testid="download-model"]'), null);
      assert.deepEqual(readFileSync(path.join(s.dataFolder, 'Whisper', MODEL_FILE)), model);
      assert.ok(!existsSync(path.join(s.dataFolder, 'Whisper', 'ggml-window-test.download')));
      assert.deepEqual(server.requests.map((r) => r.path), [`/${MODEL_FILE}`]);

      assert.equal(await s.enabled('[data-testid="create-interview"]'), true);
      await s.click('[data-testid="create-interview"]');
      await s.waitForText(statusLine, /^Transcribing · 50% · \d+:\d\d$/);
      // The folder exists from the press on, before the transcript.
      const early = JSON.parse(readFileSync(path.join(s.projectFolder('Harbour interview'), 'project.json'), 'utf8'));
      assert.equal(early.transcription, undefined);

      writeFileSync(control, '');
      await s.waitForText(statusLine, '3 transcript lines ready');
      const { document, transcript } = await s.waitForProject('Harbour interview', (d) => d.transcription !== undefined);
      assert.equal(transcript, THREE_CUES);
      assert.equal(document.name, 'Harbour interview');
      assert.equal(document.transcriptionFailure, undefined);
      assert.deepEqual(
        { ...document.transcription, durationSeconds: Math.round(document.transcription.durationSeconds) },
        {
          sourcePath: recording,
          sourceName: 'Harbour interview.mov',
          model: 'large-v3-turbo',
          engineVersion: 'whisper.cpp',
          language: 'auto',
          audioStream: 2,
          durationSeconds: 6,
          createdAt: document.transcription.createdAt,
        },
      );

      const calls = callLog(s.resources);
      assert.equal(calls.length, 1);
      assert.equal(calls[0][calls[0].indexOf('-m') + 1], path.join(s.dataFolder, 'Whisper', MODEL_FILE));
      assert.equal(calls[0][calls[0].indexOf('-l') + 1], 'auto');
    });
  } finally {
    await server.stop();
  }
});

test('a project card’s “•••” keeps clear of a long name; a failed model download’s toast shows whole, wrapped, above the open dialog’s backdrop', async () => {
  // Port 9 on loopback takes no connection: the download fails at once.
  const catalogue = { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: modelBytes(1024), address: 'http://127.0.0.1:9/none.bin' };
  await withInterviewApp({ catalogue }, async (s) => {
    await s.app.setWindowRect({ width: 900, height: 700 });
    // A recent project with a long name: its "•••" stays beside the name, not over it.
    await s.app.execute(
      'localStorage.setItem("orvane-recent-projects", JSON.stringify([{ name: arguments[0], path: "/nowhere/long", openedAt: "2026-01-01T10:00:00.000Z" }]));',
      ['Founder story from the long SRT of the second day'],
    );
    await s.app.navigate();
    const card = await s.app.waitFor(`
      const name = document.querySelector('[data-testid="recent-project"] strong')?.getBoundingClientRect();
      const options = document.querySelector('[data-testid="recent-project"] .project-card-options')?.getBoundingClientRect();
      return name && options && { nameRight: name.right, optionsLeft: options.left, nameTop: name.top, optionsBottom: options.bottom };`);
    assert.ok(card.nameRight <= card.optionsLeft || card.nameTop >= card.optionsBottom, JSON.stringify(card));

    s.answerDialog(recording);
    await s.click('[data-testid="choose-source"]');
    await s.waitForText('[data-step="2"] [data-testid="interview-source"] strong', 'Harbour interview.mov');
    await s.click('[data-testid="download-model"]');
    await s.app.waitFor('return (document.querySelector(".toast")?.textContent ?? "").length > 60');
    const shown = await s.app.execute(`
      const toast = document.querySelector('.toast');
      const box = toast.getBoundingClientRect();
      // Points just inside each edge near the corners (past the rounded corners, which hit
      // testing leaves to what is behind) and at the centre: the toast is the topmost there.
      const radius = parseFloat(getComputedStyle(toast).borderTopLeftRadius) || 0;
      const points = [[box.left + radius + 2, box.top + 3], [box.right - radius - 2, box.top + 3],
        [box.left + radius + 2, box.bottom - 3], [box.right - radius - 2, box.bottom - 3],
        [(box.left + box.right) / 2, (box.top + box.bottom) / 2]];
      return {
        dialogOpen: document.querySelector('.modal-backdrop [data-step="2"]') !== null,
        text: toast.textContent,
        inside: box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight,
        whole: toast.scrollWidth <= toast.clientWidth && toast.scrollHeight <= toast.clientHeight,
        onTop: points.every(([x, y]) => toast.contains(document.elementFromPoint(x, y))),
      };`);
    // Kept beside the build for a look at what the user sees.
    writeFileSync(path.join(buildDir, 'toast-over-dialog.png'), Buffer.from(await s.app.screenshot(), 'base64'));
    assert.equal(shown.dialogOpen, true, JSON.stringify(shown));
    assert.equal(shown.inside, true, JSON.stringify(shown));
    assert.equal(shown.whole, true, JSON.stringify(shown));
    assert.equal(shown.onTop, true, JSON.stringify(shown));
    assert.equal(await s.enabled('[data-testid="create-interview"]'), false);
  });
});

test('a SubRip file alone makes a project without a model or a transcription', async () => {
  const transcriptFile = path.join(fixtures, 'Harbour talk.srt');
  writeFileSync(transcriptFile, TWO_CUES);
  // The catalogue points at a server that is never started: nothing may be downloaded.
  const catalogue = { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: modelBytes(1024), address: 'http://127.0.0.1:9/none.bin' };
  await withInterviewApp({ catalogue }, async (s) => {
    await s.clickButton('section[data-screen="projects"]', '＋');
    await s.type('[data-step="1"] [data-testid="interview-name"]', 'Harbour talk');
    await s.clickButton('[data-step="1"]', 'Next');
    s.answerDialog(transcriptFile);
    await s.click('[data-step="2"] [data-testid="interview-source"]');
    await s.waitForText('[data-step="2"] [data-testid="interview-source"] strong', 'Harbour talk.srt');
    assert.equal(await s.textOf('[data-testid="download-model"]'), null);
    assert.equal(await s.enabled('[data-testid="create-interview"]'), true);

    await s.click('[data-testid="create-interview"]');
    await s.waitForText(statusLine, '2 transcript lines ready');
    const { document, transcript } = await s.waitForProject('Harbour talk', () => true);
    assert.equal(transcript, TWO_CUES);
    assert.equal(document.name, 'Harbour talk');
    assert.equal(document.transcription, undefined);
    assert.equal(document.transcriptionFailure, undefined);
    assert.deepEqual(callLog(s.resources), []);
    assert.ok(!existsSync(path.join(s.dataFolder, 'Whisper', MODEL_FILE)));
  });
});

test('a failed run shows its category’s sentence and keeps the failure in its project', async () => {
  const model = modelBytes(64 * 1024);
  const catalogue = { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: model, address: 'http://127.0.0.1:9/none.bin' };
  const cases = [
    { scenario: { mode: 'model-failure' }, category: 'model', exitStatus: 3, sentence: 'The transcriber model could not be loaded.' },
    { scenario: { mode: 'out-of-memory' }, category: 'memory', exitStatus: 10, sentence: 'There was not enough memory to transcribe this recording.' },
    { scenario: { mode: 'loader-failure' }, category: 'runtime', exitStatus: 127, sentence: 'Orvane’s transcriber could not start.' },
    { scenario: { mode: 'no-speech' }, category: 'no-speech', exitStatus: 0, sentence: 'No speech was found in this recording.' },
    { scenario: { mode: 'exit', exitCode: 1, quiet: true }, category: 'unknown', exitStatus: 1, sentence: 'Whisper stopped before it could make a transcript.' },
  ];
  await withInterviewApp({ catalogue, preinstalled: model }, async (s) => {
    for (const c of cases) {
      const name = `Failure ${c.category}`;
      const file = path.join(fixtures, `${name}.wav`);
      copyFileSync(tone, file);
      s.resources.scenario(c.scenario);

      await s.click('button[aria-label="Go to project overview"]');
      s.answerDialog(file);
      await s.click('[data-testid="choose-source"]');
      await s.waitForText('[data-step="2"] [data-testid="interview-source"] strong', `${name}.wav`);
      await s.app.waitFor('return document.querySelector(\'[data-testid="create-interview"]\')?.disabled === false');
      await s.click('[data-testid="create-interview"]');

      await s.waitForText('.toast', `Transcription needs attention: ${c.sentence}`);
      const { document, transcript } = await s.waitForProject(name, (d) => d.transcriptionFailure !== undefined);
      assert.equal(transcript, '', c.category);
      assert.equal(document.transcription, undefined, c.category);
      assert.deepEqual(
        { category: document.transcriptionFailure.category, exitStatus: document.transcriptionFailure.exitStatus },
        { category: c.category, exitStatus: c.exitStatus },
      );
      // The failure takes the brief editor's place on the vision screen, status line included.
      await s.app.waitFor(
        'const vision = document.querySelector(\'section[data-screen="vision"]\'); return vision !== null && vision.querySelector(".vision-text") === null',
      );
      assert.equal(await s.textOf('section[data-screen="vision"] .transcription-attention h2'), c.sentence);
      assert.equal(await s.textOf(statusLine), null);
    }
    assert.equal(callLog(s.resources).length, cases.length);
  });
});
