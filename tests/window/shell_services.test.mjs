// Shell services through the real window: local-file addresses for media, drops from
// another X client, scripted dialogs and the text-file scope, and URLs given to the
// application (first launch and a second launch handing its URL over D-Bus).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  buildDir,
  homeEnvironment,
  makeHome,
  pageStartUrl,
  removeHome,
  startDisplay,
  startOrvane,
  waitUntil,
  xdotool,
} from './harness.mjs';
import { dragFileOntoWindow } from './drag_support.mjs';

const helpers = path.join(buildDir, 'tests', 'window');

let display;
let media;
before(async () => {
  display = await startDisplay();
  media = makeHome('orvane-media-');
  const ffmpeg = (args) => {
    const run = spawnSync('ffmpeg', ['-v', 'error', '-y', ...args], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
  };
  ffmpeg(['-f', 'lavfi', '-i', 'sine=frequency=440:duration=4', '-ac', '1', '-ar', '48000', path.join(media, 'tone #1.wav')]);
  // Without +faststart the MP4 keeps its index (moov) after the media data.
  ffmpeg([
    '-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25:duration=4',
    '-f', 'lavfi', '-i', 'sine=frequency=220:duration=4',
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', path.join(media, 'clip 100%.mp4'),
  ]);
});
after(async () => {
  await display?.stop();
  if (media) rmSync(media, { recursive: true, force: true });
});

async function withApp(options, work) {
  const app = await startOrvane({ display, ...options });
  try {
    await work(app);
  } finally {
    await app.close();
    app.removeHome();
  }
}

// Loads a file into a media element through its local-file address, seeks near the end
// and plays on from there.
const playScript = `
  const [path, kind, done] = arguments;
  const address = window.__ORVANE_SHELL__.localFileAddress(path);
  const element = document.createElement(kind);
  element.muted = true;
  element.preload = 'auto';
  const fail = (what) => done({ address, error: what + ': ' + (element.error ? element.error.message : '') });
  element.addEventListener('error', () => fail('error'));
  element.addEventListener('loadedmetadata', () => {
    const duration = element.duration;
    element.addEventListener('seeked', () => {
      const seekedTo = element.currentTime;
      element.play().then(
        () => setTimeout(() => done({ address, duration, seekedTo, playedTo: element.currentTime, width: element.videoWidth || 0 }), 800),
        (error) => fail('play ' + error),
      );
    }, { once: true });
    element.currentTime = 2.5;
  }, { once: true });
  element.src = address;
  document.body.appendChild(element);`;

test('a WAV and an MP4 with its index at the end play and seek through local-file addresses', async () => {
  const mp4 = readFileSync(path.join(media, 'clip 100%.mp4'));
  assert.ok(mp4.indexOf('moov') > mp4.indexOf('mdat'), 'the MP4 fixture has its index at the end');
  await withApp({}, async (app) => {
    for (const [file, kind, width] of [['tone #1.wav', 'audio', 0], ['clip 100%.mp4', 'video', 320]]) {
      const played = await app.executeAsync(playScript, [path.join(media, file), kind]);
      assert.equal(played.error, undefined, `${file}: ${played.error}`);
      assert.match(played.address, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\//);
      assert.ok(Math.abs(played.duration - 4) < 0.2, `${file} lasts ${played.duration}`);
      assert.ok(Math.abs(played.seekedTo - 2.5) < 0.2, `${file} seeked to ${played.seekedTo}`);
      assert.ok(played.playedTo > played.seekedTo, `${file} played from ${played.seekedTo} to ${played.playedTo}`);
      assert.equal(played.width, width);
    }
    // The page's script may not read the bytes itself: the server sends no CORS headers.
    const fetched = await app.executeAsync(
      `const [address, done] = arguments;
       fetch(address).then((r) => r.text()).then(() => done('read'), () => done('refused'));`,
      [await app.execute('return window.__ORVANE_SHELL__.localFileAddress(arguments[0])', [path.join(media, 'tone #1.wav')])],
    );
    assert.equal(fetched, 'refused');
  });
});

async function listenInPage(app, event, store) {
  await app.executeAsync(
    `const [event, store, done] = arguments;
     window[store] = [];
     window.__ORVANE_SHELL__.listen(event, (received) => window[store].push(received.payload)).then(() => done(true));`,
    [event, store],
  );
}

test('a file dragged from another program reaches the page with its path, becomes readable, and the page stays', async () => {
  await withApp({}, async (app) => {
    const file = path.join(app.home, 'dropped notes.srt');
    writeFileSync(file, '1\n00:00:00,000 --> 00:00:01,000\nDropped\n');
    const before = await app.invoke('plugin:fs|read_text_file', { path: file });
    assert.equal(before.ok, false);
    assert.match(before.error, /has no access to/);
    await listenInPage(app, 'shell://drop', '__drops');

    const said = await dragFileOntoWindow(display, file);
    const drops = await app.waitFor('return window.__drops.length > 0 && window.__drops');
    assert.deepEqual(drops, [{ type: 'drop', paths: [file] }]);
    assert.ok(said.includes('sent'));
    const read = await app.invoke('plugin:fs|read_text_file', { path: file });
    assert.deepEqual(read, { ok: true, value: '1\n00:00:00,000 --> 00:00:01,000\nDropped\n' });
    assert.equal(await app.url(), pageStartUrl);
    assert.equal(await app.execute('return typeof window.__drops'), 'object', 'the page was not reloaded');
  });
});

test('a scripted open dialog adds its file, or the files directly inside its folder, to the scope', async () => {
  const home = makeHome();
  const picked = path.join(home, 'picked.srt');
  const folder = path.join(home, 'interviews');
  mkdirSync(path.join(folder, 'day two'), { recursive: true });
  writeFileSync(picked, 'caf\xe9 latin-1', 'latin1');
  writeFileSync(path.join(folder, 'take.srt'), 'inside');
  writeFileSync(path.join(folder, 'day two', 'deeper.srt'), 'deeper');
  const script = path.join(home, 'dialogs.jsonl');
  writeFileSync(
    script,
    [{ kind: 'open', path: picked }, { kind: 'open', path: folder }, { cancel: true }, { kind: 'save', path: path.join(home, 'export.srt') }]
      .map((line) => JSON.stringify(line))
      .join('\n'),
  );
  await withApp({ home, env: { ORVANE_DIALOG_SCRIPT: script } }, async (app) => {
    const refused = await app.invoke('plugin:fs|read_text_file', { path: picked });
    assert.equal(refused.ok, false);

    assert.deepEqual(await app.invoke('plugin:dialog|open', { filters: [{ name: 'Captions', extensions: ['srt'] }] }), { ok: true, value: picked });
    assert.deepEqual(await app.invoke('plugin:fs|read_text_file', { path: picked }), { ok: true, value: 'caf\ufffd latin-1' });
    assert.deepEqual(await app.invoke('plugin:fs|write_text_file', { path: picked, text: 'rewritten' }), { ok: true, value: null });
    assert.equal(readFileSync(picked, 'utf8'), 'rewritten');

    assert.deepEqual(await app.invoke('plugin:dialog|open', { directory: true }), { ok: true, value: folder });
    assert.deepEqual(await app.invoke('plugin:fs|read_text_file', { path: path.join(folder, 'take.srt') }), { ok: true, value: 'inside' });
    const deeper = await app.invoke('plugin:fs|read_text_file', { path: path.join(folder, 'day two', 'deeper.srt') });
    assert.equal(deeper.ok, false);
    const climbing = await app.invoke('plugin:fs|read_text_file', { path: path.join(folder, '..', 'dialogs.jsonl') });
    assert.equal(climbing.ok, false);

    assert.deepEqual(await app.invoke('plugin:dialog|open', {}), { ok: true, value: null });
    assert.deepEqual(await app.invoke('plugin:dialog|save', { defaultPath: 'export.srt' }), { ok: true, value: path.join(home, 'export.srt') });
    assert.deepEqual(await app.invoke('plugin:fs|write_text_file', { path: path.join(home, 'export.srt'), text: 'saved' }), { ok: true, value: null });
    assert.equal(readFileSync(path.join(home, 'export.srt'), 'utf8'), 'saved');
  });
});

// The probe is the shell with a URL handler that raises "url-opened", started with a URL
// as a desktop launch gives one.
async function startProbe({ home, args }) {
  const binary = path.join(helpers, 'orvane_url_probe');
  const probe = await startOrvane({ display, home, binary, args, navigate: false });
  await probe.navigate();
  return { ...probe, binary, environment: { ...process.env, ...display.environment, ...homeEnvironment(home) } };
}

test('URLs given to the application reach its handler and wait until the page listens', async () => {
  const home = makeHome();
  const probe = await startProbe({ home, args: ['orvane://premiere/FIRST0001'] });
  try {
    // The first launch's URL is handed over right after its window is shown, and held
    // while the page has no listener.
    xdotool(display, 'search', '--sync', '--onlyvisible', '--name', '^Orvane$');
    await listenInPage(probe, 'url-opened', '__urls');
    const urls = () => probe.execute('return window.__urls');
    const waitForUrls = async (count) => {
      await waitUntil(async () => (await urls()).length >= count, `${count} URLs`, { timeout: 10000 }).catch(async (error) => {
        assert.fail(`${error.message}; only ${JSON.stringify(await urls())} arrived`);
      });
      return urls();
    };
    assert.deepEqual(await waitForUrls(1), ['orvane://premiere/FIRST0001']);

    // A second launch hands its URL to the running instance over the session bus and ends.
    const second = spawn(probe.binary, ['orvane://premiere/ABCDEFGH'], { env: probe.environment, stdio: 'ignore' });
    const ended = { code: 'still running' };
    second.once('exit', (code) => (ended.code = code));
    await waitUntil(() => ended.code !== 'still running', 'the second launch to end', { timeout: 15000 }).catch(() => second.kill());
    assert.equal(ended.code, 0);
    assert.deepEqual(await waitForUrls(2), ['orvane://premiere/FIRST0001', 'orvane://premiere/ABCDEFGH']);
  } finally {
    await probe.close();
    removeHome(home);
  }
});
