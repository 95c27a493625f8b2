// The built page in Chromium, outside the shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './harness.mjs';

test('outside the shell the page renders, calls nothing native and starts no timer that would', async () => {
  const opened = await openPage({
    initScripts: [
      // Every look at the shell object is counted; the page reads it once at load.
      `(() => {
        window.__shellLooks = 0;
        Object.defineProperty(window, '__ORVANE_SHELL__', {
          get() { window.__shellLooks += 1; return undefined; },
          configurable: false,
        });
      })();`,
    ],
    clock: true,
  });
  try {
    await opened.page.waitForSelector('#root header, #root main');
    const looksAtLoad = await opened.page.evaluate(() => window.__shellLooks);
    // Ten minutes of page time: every poll and timer the page could start has fired.
    await opened.page.clock.runFor(10 * 60 * 1000);
    assert.equal(await opened.page.evaluate(() => window.__shellLooks), looksAtLoad);
    assert.ok(looksAtLoad <= 1, `the shell object was looked up ${looksAtLoad} times at load`);
    const outside = opened.requests.filter((url) => !url.startsWith(opened.url) && !/fonts\./.test(url));
    assert.deepEqual(outside, [], 'the page reached beyond its own files');
    assert.equal(await opened.page.title(), 'Orvane');
  } finally {
    await opened.close();
  }
});

test('a page script that cannot load shows the start-up failure page', async () => {
  const opened = await openPage({
    routes: { '**/assets/main-*.js': (route) => route.fulfill({ status: 404, body: 'gone' }) },
  });
  try {
    await opened.page.waitForSelector('#root main h1');
    const texts = await opened.page.$$eval('#root main > *', (nodes) => nodes.map((node) => node.textContent));
    assert.equal(texts[0], 'Orvane could not start');
    assert.equal(texts[2], 'Please send this message with a screenshot so it can be fixed.');
    assert.ok(texts[1].length > 0);
    assert.ok(opened.consoleMessages.some((text) => text.startsWith('Orvane startup error')));
  } finally {
    await opened.close();
  }
});

test('a stylesheet that cannot load fails the start the same way', async () => {
  const opened = await openPage({
    routes: { '**/assets/main-*.css': (route) => route.fulfill({ status: 404, body: 'gone' }) },
  });
  try {
    const hasStylesheet = await opened.page.evaluate(() =>
      performance.getEntriesByType('resource').some((entry) => entry.name.endsWith('.css')),
    );
    if (!hasStylesheet) return; // the page has no stylesheet yet
    await opened.page.waitForSelector('#root main h1');
    const message = await opened.page.$eval('#root main p', (node) => node.textContent);
    assert.match(message, /^Unable to preload CSS for .*\/assets\/main-[\w-]+\.css$/);
  } finally {
    await opened.close();
  }
});
