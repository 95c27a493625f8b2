// Scripts that do not belong in the page, as an injected script would run them: frames and
// navigations that lead outside never reach the system browser (only a link the user clicks
// does), and a bridge message nested too deep is refused with a text that says so. Browser
// launches are recorded by a stub handler of https addresses in the test's own home.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { ELEMENT, makeHome, startDisplay, startOrvane, waitUntil } from './harness.mjs';


let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

/** A home whose default handler of http and https addresses appends each address to a file. */
function homeWithBrowserStub() {
  const home = makeHome('orvane-hostile-');
  const launches = path.join(home, 'launches');
  const recorder = path.join(home, 'record-launch');
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >>"${launches}"\n`);
  chmodSync(recorder, 0o755);
  const applications = path.join(home, '.local/share/applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    path.join(applications, 'orvane-browser-stub.desktop'),
    `[Desktop Entry]\nType=Application\nName=Browser stub\nExec=${recorder} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n',
  );
  writeFileSync(
    path.join(home, '.config/mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=orvane-browser-stub.desktop\n' +
      'x-scheme-handler/http=orvane-browser-stub.desktop\n',
  );
  return { home, launches: () => (existsSync(launches) ? readFileSync(launches, 'utf8').split('\n').filter(Boolean) : []) };
}

test('frames and script navigations never open the browser; a clicked link does', async () => {
  const { home, launches } = homeWithBrowserStub();
  const app = await startOrvane({ display, home });
  try {
    await app.find('#root');
    // What an injected script could try, each to its own address.
    await app.execute(
      `const frame = document.createElement('iframe');
       frame.src = 'https://example.invalid/frame';
       document.body.appendChild(frame);
       const nested = document.createElement('iframe');
       document.body.appendChild(nested);
       nested.contentWindow.location.href = 'http://example.invalid/nested-frame';
       window.open('https://example.invalid/opened');
       const link = document.createElement('a');
       link.href = 'https://example.invalid/script-click';
       document.body.appendChild(link);
       link.click();
       return true;`,
    );
    await app.execute(`setTimeout(() => { window.location.href = 'https://example.invalid/assigned'; }, 0); return true;`);
    // The control: a link the user clicks opens in the browser.
    const link = await app.execute(
      `const link = document.createElement('a');
       link.href = 'https://example.invalid/clicked';
       link.textContent = 'Open the site';
       link.style.cssText = 'position:fixed;left:10px;top:10px;z-index:2147483647;background:white;padding:8px;';
       document.body.appendChild(link);
       return link;`,
    );
    await app.call('POST', `/element/${link[ELEMENT]}/click`, {});
    await waitUntil(() => launches().length > 0, 'the clicked link to be launched');
    // Launches run in the order they were asked for; anything refused above would come first.
    assert.deepEqual(launches(), ['https://example.invalid/clicked']);
    assert.equal(await app.url(), 'orvane-app://localhost/index.html', 'the page left its origin');
  } finally {
    await app.close();
    app.removeHome();
  }
});

test('a bridge message nested too deep is refused for what it is', async () => {
  const app = await startOrvane({ display });
  try {
    const answer = await app.executeAsync(
      `const done = arguments[0];
       let nested = 0;
       for (let i = 0; i < 300; i += 1) nested = [nested];
       window.__ORVANE_SHELL__.invoke('system_info', { nested })
         .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
    );
    assert.deepEqual(answer, { ok: false, error: 'The shell refused a message nested more than 256 levels deep.' });
    // A message within the limit still reaches its command.
    const shallow = await app.invoke('system_info', { nested: [[[0]]] });
    assert.equal(shallow.ok, true, shallow.error);
  } finally {
    await app.close();
    app.removeHome();
  }
});
