// The Transcriber tool through the real window: a file dragged in from another program,
// transcribed by the stand-in speech tool, listed on the projects screen and exported as
// an .srt file through the scripted save dialog.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { MODEL_FILE, withInterviewApp } from './interview_support.mjs';
import { dragFileOntoWindow } from './drag_support.mjs';
import { startDisplay } from './harness.mjs';
import { ffmpeg, modelBytes } from './speech_support.mjs';

const CUES =
  '1\n00:00:00,500 --> 00:00:02,000\nWe started in a garage.\n\n' +
  '2\n00:00:02,000 --> 00:00:04,000\nNobody believed it would work.\n';
const tool = '[role="dialog"].transcriber-orvane';
const card = '[data-testid="transcriber-entry"]';

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

test('a dropped file becomes a Transcriber entry whose exported .srt holds the speech tool’s cues', async () => {
  const model = modelBytes(64 * 1024);
  const catalogue = { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: model, address: 'http://127.0.0.1:9/none.bin' };
  await withInterviewApp(display, { catalogue, preinstalled: model, prefix: 'orvane-transcriber-' }, async (s) => {
    const recording = path.join(s.app.home, 'Team meeting.v2.wav');
    ffmpeg(['-f', 'lavfi', '-i', 'sine=frequency=330:duration=4', '-ac', '1', recording]);
    s.resources.scenario({ srt: CUES });

    await s.click('button[aria-label="Open menu"]');
    await s.clickButton('aside.drawer', 'Transcriber Orvane');
    await s.waitForText(`${tool} h2`, 'Transcriber Orvane');
    await dragFileOntoWindow(display, recording);
    await s.waitForText(`${tool} [data-testid="transcriber-file"] strong`, 'Team meeting.v2.wav');
    assert.equal(await s.app.execute(`return document.querySelector('${tool} input[type="text"]').value`), 'Team meeting.v2');

    await s.waitForText(`${tool} [data-testid="transcriber-main"]`, 'Transcribe');
    await s.click(`${tool} [data-testid="transcriber-main"]`);
    await s.waitForText(`${tool} .platform-notice`, '00:00:04.000 transcribed');
    await s.waitForText(`${card} small`, 'Transcription ready');
    assert.equal(await s.textOf(`${card} strong`), 'Team meeting');

    // Pressing "×" is a press outside the entry, which clears the selection its run gave it.
    await s.click('button[aria-label="Close Transcriber Orvane"]');
    assert.equal(await s.app.execute(`return document.querySelector('.project-grid').firstElementChild.matches('${card}:not(.open)')`), true);
    await s.click(card);
    const target = path.join(s.app.home, 'exported.srt');
    s.answerDialog(target);
    await s.clickButton(card, 'Export SRT');
    await s.waitForText('.toast', 'SRT exported.');
    assert.equal(readFileSync(target, 'utf8'), CUES);

    const stored = await s.app.execute('return JSON.parse(localStorage.getItem("ov-transcriber-projects-v1"))');
    assert.deepEqual(stored.map((entry) => [entry.name, entry.status, entry.srt]), [['Team meeting', 'ready', CUES]]);
  });
});
