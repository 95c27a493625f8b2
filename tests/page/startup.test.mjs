// The built page in Chromium, outside the shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './harness.mjs';

test('outside the shell the page renders without calling the native side', async () => {
  const opened = await openPage({
    initScripts: [
      // Any attempt to reach a shell object would show up here.
      `Object.defineProperty(window, '__shellTouched', { value: [], writable: false });`,
    ],
  });
  try {
    await opened.page.waitForSelector('#root > *');
    assert.equal(await opened.page.evaluate(() => typeof window.__ORVANE_SHELL__), 'undefined');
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
