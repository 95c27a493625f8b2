// Exports through the real window: a stored project with one version of a generated
// recording, opened from the projects screen, exported in every format into a folder
// picked in the scripted dialog; a typed folder that was never picked, and a render into a
// folder that cannot be written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { appendFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { cut, exportFinished, openExportDialog, openFromProjectsScreen, VERSION_ID, writeStoredProject } from './export_support.mjs';
import { ELEMENT, makeHome, recordingFixture, startOrvane, waitUntil, withApplicationOutput } from './harness.mjs';

const PROJECT = 'Harbour Talk';
const CUES = [
  'Speaker 1: We started in a garage.',
  'Nobody believed it would work.',
  'Honestly, neither did I.',
  'Then the orders came.',
];

const fixture = recordingFixture('orvane-export-fixtures-', 'Harbour talk.mp4', 12);

/** The stored project: the orders first, then the garage; both complete and checked. */
function writeProject(folder) {
  writeStoredProject(folder, {
    name: PROJECT,
    recording: fixture.recording,
    media: { durationSeconds: 12, width: 320, height: 240, fps: 25, audioChannels: 1 },
    cues: CUES.map((text, i) => [1 + 2 * i, 3 + 2 * i, text]),
    cuts: [cut('orders', 4, 4, 'Then the orders came.'), cut('garage', 1, 2, 'We started in a garage. Nobody believed it would work.')],
    cutPaddingSeconds: 0.2,
  });
}

// Every text the progress panel shows, kept in the page from the moment this runs.
const WATCH_PROGRESS = `
  window.exportProgressTexts = [];
  new MutationObserver(() => {
    const panel = document.querySelector('.export-progress');
    const text = panel ? panel.textContent : '';
    if (text !== window.exportProgressTexts[window.exportProgressTexts.length - 1]) window.exportProgressTexts.push(text);
  }).observe(document.body, { subtree: true, childList: true, characterData: true });`;

async function withProject(work) {
  const home = makeHome('orvane-export-');
  const dialogScript = path.join(home, 'dialogs.jsonl');
  writeFileSync(dialogScript, '');
  const dataFolder = path.join(home, '.local/share/com.velquist');
  const projectFolder = path.join(dataFolder, 'Projects', PROJECT);
  writeProject(projectFolder);
  const app = await startOrvane({ display: fixture.display, home, env: { ORVANE_DIALOG_SCRIPT: dialogScript } });
  const session = {
    app,
    home,
    projectFolder,
    answerDialog: (folder) => appendFileSync(dialogScript, `${JSON.stringify({ path: folder })}\n`),
    clickButton: (scope, text) => app.clickButton(scope, text),
    /** Opens the dialog, picks `format` (and the editing app), the location, and presses Export. */
    async exportAs(format, { editingApp, pick, type } = {}) {
      await openExportDialog(app);
      await session.clickButton('.modal.export', format);
      if (editingApp) {
        const option = await app.execute(
          `return [...document.querySelectorAll('.modal.export label')]
             .find((label) => label.textContent.startsWith('Editing app'))
             .querySelector('option[value="' + arguments[0] + '"]');`,
          [editingApp],
        );
        await app.call('POST', `/element/${option[ELEMENT]}/click`, {});
        await app.waitFor(`return [...document.querySelectorAll('.modal.export select')].some((s) => s.value === ${JSON.stringify(editingApp)})`);
      }
      if (pick) {
        session.answerDialog(pick);
        await session.clickButton('.modal.export', 'Choose…');
        await app.waitFor(`return document.querySelector('.modal.export input[type="text"]').value === ${JSON.stringify(pick)}`);
      }
      if (type) {
        // Empty the field, then type the folder.
        const field = await app.find('.modal.export input[type="text"]');
        await app.call('POST', `/element/${field}/clear`, {});
        await app.call('POST', `/element/${field}/value`, { text: type });
        await app.waitFor(`return document.querySelector('.modal.export input[type="text"]').value === ${JSON.stringify(type)}`);
      }
      await session.clickButton('.modal.export', 'Export');
      return exportFinished(app);
    },
  };
  try {
    await openFromProjectsScreen(app, PROJECT, projectFolder);
    await work(session);
  } catch (error) {
    throw withApplicationOutput(error, app.output());
  } finally {
    await app.close();
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

function probe(file) {
  const run = spawnSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,sample_rate:format=duration', '-of', 'json', file], {
    encoding: 'utf8',
  });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
}

async function storedExports(projectFolder, count) {
  const stored = () => JSON.parse(readFileSync(path.join(projectFolder, 'project.json'), 'utf8')).exports;
  // The caller compares what is stored: after the wait, whatever it came to.
  await waitUntil(() => stored().length >= count, `${count} exports in project.json`, { timeout: 10000 }).catch(() => {});
  return stored();
}

test('every format goes into the picked folder, is recorded in project.json, and the render shows its progress', async () => {
  await withProject(async (session) => {
    const picked = path.join(session.home, 'Picked exports');
    mkdirSync(picked);
    await session.app.execute(WATCH_PROGRESS);

    assert.equal(await session.exportAs('Video', { pick: picked }), 'Export ready.');
    const progress = await session.app.execute('return window.exportProgressTexts;');
    const shown = (expected) => progress.some((text) => text.startsWith(`−${expected}`) && text.endsWith('dont close this window during the export'));
    assert.ok(shown('Preparing export…0% complete'), progress.join(' | '));
    assert.ok(shown('Preparing source video…'), progress.join(' | '));
    assert.ok(shown('Validating…99% complete'), progress.join(' | '));

    assert.equal(await session.exportAs('Audio only', { pick: picked }), 'Export ready.');
    assert.equal(await session.exportAs('XML', { pick: picked, editingApp: 'premiere' }), 'Export ready.');
    assert.equal(await session.exportAs('XML', { pick: picked, editingApp: 'final-cut' }), 'Export ready.');
    assert.equal(await session.exportAs('Captions', { pick: picked }), 'Export ready.');
    assert.equal(await session.exportAs('Marker list', { pick: picked }), 'Export ready.');

    const files = readdirSync(picked).sort();
    const endings = ['-final-cut.fcpxml', '-premiere.xml', '.csv', '.mp4', '.srt', '.wav'];
    assert.deepEqual(
      endings.map((ending) => files.filter((file) => file.startsWith(`${PROJECT}-`) && file.endsWith(ending)).length),
      endings.map(() => 1),
      files.join(', '),
    );
    assert.equal(files.length, 6, files.join(', '));

    // The story: the orders (6.8 to 9.2 s with the padding) from 0 s, then the garage (0.8 to 5.2 s) from 2.4 s.
    const video = probe(path.join(picked, files.find((file) => file.endsWith('.mp4'))));
    assert.deepEqual(video.streams.map((stream) => stream.codec_type).sort(), ['audio', 'video']);
    assert.ok(Math.abs(Number(video.format.duration) - 6.8) < 0.1, video.format.duration);
    const audio = probe(path.join(picked, files.find((file) => file.endsWith('.wav'))));
    assert.equal(audio.streams[0].sample_rate, '48000');
    const captions = readFileSync(path.join(picked, files.find((file) => file.endsWith('.srt'))), 'utf8');
    assert.equal(
      captions,
      '1\n00:00:00,000 --> 00:00:00,200\nHonestly, neither did I.\n\n' +
        '2\n00:00:00,200 --> 00:00:02,200\nThen the orders came.\n\n' +
        '3\n00:00:02,600 --> 00:00:04,600\nWe started in a garage.\n\n' +
        '4\n00:00:04,600 --> 00:00:06,600\nNobody believed it would work.\n\n' +
        '5\n00:00:06,600 --> 00:00:06,800\nHonestly, neither did I.\n',
    );

    const records = await storedExports(session.projectFolder, 6);
    assert.deepEqual(
      records.map((record) => [record.planId, record.kind, path.dirname(record.localPath)]),
      ['video', 'audio', 'xml', 'fcpxml', 'cut-order-srt', 'marker-csv'].map((kind) => [VERSION_ID, kind, picked]),
    );
    for (const record of records) assert.ok(existsSync(record.localPath), record.localPath);
  });
});

test('a typed folder that was never picked is refused for a text export; a failing render leaves no file', async () => {
  await withProject(async (session) => {
    const typed = path.join(session.home, 'Typed folder');
    mkdirSync(typed);
    const refusal = await session.exportAs('Captions', { type: typed });
    assert.match(refusal, new RegExp(`^Orvane has no access to ${typed}/${PROJECT}-.*\\.srt\\. Choose the file in a dialog or drop it onto the window first\\.$`));
    assert.deepEqual(readdirSync(typed), []);

    const locked = path.join(session.home, 'Locked folder');
    mkdirSync(locked, { mode: 0o555 });
    // Root writes through permission bits; an immutable folder refuses it too.
    const immutable = process.getuid?.() === 0;
    if (immutable) assert.equal(spawnSync('chattr', ['+i', locked]).status, 0, 'chattr +i failed');
    try {
      const failure = await session.exportAs('Video', { pick: locked });
      assert.equal(failure, 'Video export failed. Confirm the selected source video includes picture and audio, then try again.');
      assert.deepEqual(readdirSync(locked), []);
    } finally {
      if (immutable) spawnSync('chattr', ['-i', locked]);
    }
    const { exports } = JSON.parse(readFileSync(path.join(session.projectFolder, 'project.json'), 'utf8'));
    assert.deepEqual(exports, []);
  });
});
