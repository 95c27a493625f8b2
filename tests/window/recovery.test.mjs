// A failed transcription through the real window: its panel on the Vision screen, the
// diagnostic report exported into the project with home paths hidden, and "Try again" on
// another audio track with the stand-in speech tool succeeding this time.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { callLog, MODEL_FILE, withInterviewApp } from './interview_support.mjs';
import { startDisplay } from './harness.mjs';
import { modelBytes, writeTwoTrackRecording } from './speech_support.mjs';

const THREE_CUES =
  '1\n00:00:00,500 --> 00:00:02,000\nWe started in a garage.\n\n' +
  '2\n00:00:02,000 --> 00:00:04,000\nNobody believed it would work.\n\n' +
  '3\n00:00:04,000 --> 00:00:05,500\nHonestly, neither did I.\n';
const panel = 'section[data-screen="vision"] .transcription-attention';

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

test('a failed run shows its panel, exports its redacted report and succeeds on another track', async () => {
  const model = modelBytes(64 * 1024);
  // Nothing is downloaded: the model is installed and the catalogue's address is never asked.
  const catalogue = { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: model, address: 'http://127.0.0.1:9/none.bin' };
  await withInterviewApp(display, { catalogue, preinstalled: model, prefix: 'orvane-recovery-' }, async (s) => {
    // The recording lives in the user's home, so its path is one the report must hide.
    const recording = writeTwoTrackRecording(path.join(s.app.home, 'Harbour interview.mov'));

    s.resources.scenario({ mode: 'out-of-memory' });
    s.answerDialog(recording);
    await s.click('[data-testid="choose-source"]');
    await s.waitForText('[data-step="2"] [data-testid="interview-source"] strong', 'Harbour interview.mov');
    await s.app.waitFor('return document.querySelector(\'[data-testid="create-interview"]\')?.disabled === false');
    await s.click('[data-testid="create-interview"]');

    await s.waitForText(`${panel} h2`, 'There was not enough memory to transcribe this recording.');
    assert.equal(await s.textOf(`${panel} p`), 'Keep this project open, close other apps, then retry this same recording.');
    const failed = await s.waitForProject('Harbour interview', (d) => d.transcriptionFailure !== undefined);
    assert.equal(failed.document.transcriptionFailure.audioStream, 2);
    // Right after the run the panel offers the recording's tracks, the failed one chosen.
    assert.equal(await s.app.execute(`return document.querySelector('${panel} .recovery-track select').value`), '2');

    await s.clickButton(panel, 'Export diagnostics');
    await s.waitForText('.toast', 'Saved transcription diagnostics in this project’s exports folder.');
    const exports = path.join(s.projectFolder('Harbour interview'), 'exports');
    const reportName = `transcription-diagnostic-${failed.document.transcriptionFailure.diagnosticJobId}.txt`;
    assert.deepEqual(readdirSync(exports), [reportName]);
    const report = readFileSync(path.join(exports, reportName), 'utf8');
    assert.match(report, /^Orvane transcription diagnostic\ncategory: memory\nexit_status: 10\n/);
    // The stand-in names the model file under the home folder; the report shows no part of it.
    assert.match(report, /loading model from \[path\]/);
    assert.ok(!report.includes(s.app.home), report);
    assert.ok(!report.includes(MODEL_FILE), report);

    s.resources.scenario({ srt: THREE_CUES });
    await s.choose(`${panel} .recovery-track select`, '1');
    await s.waitForText('section[data-screen="vision"] [data-testid="transcription-status-line"]', '3 transcript lines ready');
    assert.equal(await s.textOf(panel), null);
    const { document, transcript } = await s.waitForProject('Harbour interview', (d) => d.transcription !== undefined);
    assert.equal(transcript, THREE_CUES);
    assert.equal(document.transcriptionFailure, undefined);
    assert.deepEqual(
      { audioStream: document.transcription.audioStream, sourcePath: document.transcription.sourcePath },
      { audioStream: 1, sourcePath: recording },
    );
    assert.equal(callLog(s.resources).length, 2);
  });
});
