// The window, the embedded page and the command bridge, through the real shell.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { buildDir, makeHome, startDisplay, startOrvane } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

test('the window opens at 1450 × 940 and refuses to shrink below 640 × 600', async () => {
  const app = await startOrvane({ display });
  try {
    const opened = await app.windowRect();
    assert.equal(opened.width, 1450);
    assert.equal(opened.height, 940);
    await app.setWindowRect({ width: 300, height: 200 });
    const shrunk = await app.windowRect();
    assert.ok(shrunk.width >= 640 && shrunk.height >= 600, `shrunk to ${shrunk.width} × ${shrunk.height}`);
  } finally {
    await app.close();
    app.removeHome();
  }
});

test('the page comes from the assets compiled into the executable', async () => {
  const app = await startOrvane({ display });
  try {
    assert.equal(await app.url(), 'orvane-app://localhost/index.html');
    const served = await app.executeAsync(
      `const done = arguments[0];
       fetch('./index.html').then(async (r) => done({ type: r.headers.get('content-type'), text: await r.text() }));`,
    );
    const built = readFileSync(path.join(buildDir, 'page-dist', 'index.html'), 'utf8');
    assert.equal(served.text, built);
    assert.match(served.type, /^text\/html/);
    const script = await app.execute('return document.querySelector("script[type=module]").src');
    assert.match(script, /^orvane-app:\/\/localhost\/assets\/index-[\w-]+\.js$/);
    const scriptType = await app.executeAsync(
      `const done = arguments[1]; fetch(arguments[0]).then((r) => done(r.headers.get('content-type')));`,
      [script],
    );
    assert.match(scriptType, /^text\/javascript/);
    const missing = await app.executeAsync(
      `const done = arguments[0]; fetch('./assets/absent.js').then(() => done('served'), () => done('refused'));`,
    );
    assert.equal(missing, 'refused');
  } finally {
    await app.close();
    app.removeHome();
  }
});

test('commands round-trip through the bridge and unknown names are refused', async () => {
  const app = await startOrvane({ display });
  try {
    assert.equal(await app.execute('return typeof window.__ORVANE_SHELL__.invoke'), 'function');
    const info = await app.invoke('system_info');
    assert.equal(info.ok, true, info.error);
    assert.equal(typeof info.value.macosVersion, 'string');
    assert.deepEqual(await app.invoke('x'), { ok: false, error: 'Command x not found' });
    assert.deepEqual(await app.invoke('System_info'), { ok: false, error: 'Command System_info not found' });
    const invalid = await app.invoke('load_project', {});
    assert.deepEqual(invalid, {
      ok: false,
      error: 'invalid args `path` for command `load_project`: command load_project missing required key path',
    });
    // A message posted without the bridge's token is refused by the shell.
    const forged = await app.executeAsync(
      `const done = arguments[0];
       window.webkit.messageHandlers.orvane.postMessage(JSON.stringify({ command: 'system_info', args: {} }))
         .then((reply) => done(JSON.parse(reply)));`,
    );
    assert.equal(forged.ok, false);
    assert.match(forged.error, /refused/);
  } finally {
    await app.close();
    app.removeHome();
  }
});

test('the version set once for the build reaches WebDriver and the page’s build label', async () => {
  const version = /^ORVANE_VERSION:STRING=(.+)$/m.exec(readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8'))?.[1];
  assert.ok(version, 'the build sets no ORVANE_VERSION');
  const app = await startOrvane({ display });
  try {
    assert.equal(app.capabilities.browserVersion, version);
    assert.equal(await app.text('.demo-build'), `Demo · ${version} · local`);
  } finally {
    await app.close();
    app.removeHome();
  }
});

test('page storage written in one run is read in the next', async () => {
  const home = makeHome();
  const first = await startOrvane({ display, home });
  await first.execute('localStorage.setItem("ov-window-probe", JSON.stringify({ kept: true })); return true');
  await first.close();
  // The storage lives on disk in the fixed folder under the local data folder.
  const storage = path.join(home, '.local/share/com.velquist/webview');
  assert.ok(existsSync(storage) && readdirSync(storage).length > 0, 'no page storage on disk');

  const second = await startOrvane({ display, home });
  try {
    assert.equal(await second.execute('return localStorage.getItem("ov-window-probe")'), '{"kept":true}');
  } finally {
    await second.close();
    second.removeHome();
  }
});
