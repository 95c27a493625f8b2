// Page end-to-end harness: the built page served on loopback and opened in Debian's
// Chromium through playwright-core, outside the shell (optionally with a fake shell
// object installed before the page's own scripts run).
//
//   const page = await openPage({ fakeShell: { answers: { system_info: {...} } } });
//   ...; await page.close();

import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, existsSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repositoryRoot = path.resolve(here, '../..');
export const buildDir = process.env.ORVANE_BUILD_DIR ?? path.join(repositoryRoot, 'build');
export const pageDist = process.env.ORVANE_PAGE_DIST ?? path.join(buildDir, 'page-dist');

const require = createRequire(path.join(repositoryRoot, 'ui/page/package.json'));
const { chromium } = require('playwright-core');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
};

/** Serves `root` on 127.0.0.1; resolves { url, close }. */
export function servePage(root = pageDist) {
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const relative = decodeURIComponent(url.pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.resolve(root, relative);
    if (!file.startsWith(path.resolve(root) + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end('not found');
      return;
    }
    response.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ url: `http://127.0.0.1:${port}/`, close: () => new Promise((done) => server.close(done)) });
    });
  });
}

export const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export async function launchBrowser() {
  const profile = mkdtempSync(path.join(tmpdir(), 'orvane-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumFlags,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * The fake shell object installed before the page loads: answers commands from
 * `answers` (a value, or {error}), records every call in window.__shellCalls, and lets the
 * test emit events with window.__emitShellEvent(name, payload).
 */
function fakeShellScript(answers) {
  return `(() => {
    const answers = ${JSON.stringify(answers)};
    const listeners = new Map();
    window.__shellCalls = [];
    window.__emitShellEvent = (event, payload) => {
      for (const callback of listeners.get(event) ?? []) callback({ event, payload });
    };
    window.__ORVANE_SHELL__ = Object.freeze({
      invoke(command, args) {
        window.__shellCalls.push({ command, args });
        if (!(command in answers)) return Promise.reject('Command ' + command + ' not found');
        const answer = answers[command];
        return answer && typeof answer === 'object' && 'error' in answer
          ? Promise.reject(answer.error)
          : Promise.resolve(answer);
      },
      listen(event, callback) {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event).add(callback);
        return Promise.resolve(() => listeners.get(event).delete(callback));
      },
    });
  })();`;
}

/**
 * Opens the built page. Options: fakeShell ({answers}) to run as if inside the shell,
 * routes (a Playwright route pattern → handler) to alter what the server gives, clock to
 * install Playwright's fake clock before the page loads.
 */
export async function openPage({ fakeShell, routes = {}, initScripts = [], clock = false } = {}) {
  const server = await servePage();
  const browser = await launchBrowser();
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  const consoleMessages = [];
  const requests = [];
  page.on('console', (message) => consoleMessages.push(message.text()));
  page.on('request', (request) => requests.push(request.url()));
  if (clock) await page.clock.install();
  if (fakeShell) await page.addInitScript(fakeShellScript(fakeShell.answers ?? {}));
  for (const script of initScripts) await page.addInitScript(script);
  for (const [pattern, handler] of Object.entries(routes)) await page.route(pattern, handler);
  await page.goto(server.url + 'index.html');
  return {
    page,
    url: server.url,
    consoleMessages,
    requests,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}
