// Real-window test harness: a virtual display, a private session bus, and the application
// started with --automation through WebKitWebDriver, driven by a small WebDriver client.
//
//   const app = await startOrvane();          // throwaway HOME, page loaded
//   await app.execute('return 1 + 1');        // synchronous script in the page
//   await app.executeAsync('...done(x)');     // script that calls its last argument
//   await app.close();
//
// Each test file starts the display once (startDisplay, or recordingFixture with a recording
// beside it) and its sessions inside it.

import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, mkdirSync, existsSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repositoryRoot = path.resolve(here, '../..');
export const buildDir = process.env.ORVANE_BUILD_DIR ?? path.join(repositoryRoot, 'build');
export const orvaneBinary = path.join(buildDir, 'orvane');
export const pageStartUrl = 'orvane-app://localhost/index.html';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Polls `check` every `interval` ms until it gives a true value, which it returns; fails
 * naming `what` once `timeout` ms have passed. A bare number is the timeout.
 */
export async function waitUntil(check, what, options = {}) {
  const { timeout = 15000, interval = 100 } = typeof options === 'number' ? { timeout: options } : options;
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

/** `error` with the end of the application's `output` added, so a failure shows what Orvane said. */
export function withApplicationOutput(error, output) {
  error.message += `\n--- application output ---\n${output.slice(-4000)}`;
  return error;
}

/**
 * Starts a helper X client of the window tests (a drag source or a drop target) whose
 * window stands at `x`, `y` of `display`; `args` follow the position. `said.text` gathers
 * what it prints. `ready()` resolves once it said "ready" (its window was mapped) and the
 * display shows that window at its place, where a drag starts or ends; `stop()` ends it.
 */
export function startHelperClient(display, program, [x, y, ...args]) {
  const child = spawn(program, [String(x), String(y), ...args], {
    env: { ...process.env, ...display.environment },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const said = { text: '' };
  child.stdout.on('data', (chunk) => (said.text += chunk));
  const name = path.basename(program);
  // xdotool's search finds nothing (and says so by its status) until the window is shown.
  const placed = () => {
    const env = { ...process.env, ...display.environment };
    const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)], { env, encoding: 'utf8', timeout: 20000 });
    return found.stdout.split('\n').filter(Boolean).some((id) => {
      const geometry = spawnSync('xdotool', ['getwindowgeometry', '--shell', id], { env, encoding: 'utf8', timeout: 20000 }).stdout;
      return geometry.includes(`X=${x}\n`) && geometry.includes(`Y=${y}\n`);
    });
  };
  return {
    said,
    async ready() {
      await waitUntil(() => said.text.includes('ready'), `${name} to show its window`, { timeout: 5000, interval: 50 });
      await waitUntil(placed, `${name}'s window at ${x}, ${y}`, { timeout: 5000, interval: 50 });
    },
    stop: () => child.kill(),
  };
}

/** Makes a recording at `file`: a test picture at 25 fps over a 220 Hz tone, `seconds` long. */
export function makeRecording(file, seconds) {
  const run = spawnSync(
    'ffmpeg',
    // prettier-ignore
    ['-v', 'error', '-y', '-f', 'lavfi', '-i', `testsrc2=size=320x240:rate=25:duration=${seconds}`,
      '-f', 'lavfi', '-i', `sine=frequency=220:duration=${seconds}`, '-c:v', 'libx264', '-preset', 'ultrafast',
      '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', file],
    { encoding: 'utf8' },
  );
  assert.equal(run.status, 0, run.stderr);
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * What the tests of one file share: the display (started before them), and a folder of
 * fixtures holding a recording `fileName` of `seconds`. Both go once the tests have ended.
 * The fields are set when the first test runs.
 */
export function recordingFixture(prefix, fileName, seconds) {
  const fixture = { display: null, folder: null, recording: null };
  before(async () => {
    fixture.display = await startDisplay();
    fixture.folder = makeHome(prefix);
    fixture.recording = path.join(fixture.folder, fileName);
    makeRecording(fixture.recording, seconds);
  });
  after(async () => {
    await fixture.display?.stop();
    if (fixture.folder) removeHome(fixture.folder);
  });
  return fixture;
}

/** Runs xdotool on `display`; returns what it printed. Fails after 20 s (a --sync that never ends). */
export function xdotool(display, ...args) {
  const run = spawnSync('xdotool', args, { env: { ...process.env, ...display.environment }, encoding: 'utf8', timeout: 20000 });
  assert.equal(run.status, 0, `xdotool ${args.join(' ')}: ${run.stderr}`);
  return run.stdout;
}

/**
 * Drags with the first button as a hand does: presses at the first of `points`, moves
 * through the others with a pause at each, so that drag sources and drop targets see the
 * motion, and lets go at the last. The pauses are the premise: a hand's pace, not a wait.
 */
export async function dragPointer(display, points) {
  const [[x, y], ...rest] = points;
  xdotool(display, 'mousemove', String(x), String(y));
  await sleep(100);
  xdotool(display, 'mousedown', '1');
  for (const [toX, toY] of rest) {
    xdotool(display, 'mousemove', String(toX), String(toY));
    await sleep(80);
  }
  await sleep(70);
  xdotool(display, 'mouseup', '1');
}

/** The processes `root` started, and theirs, as {pid, name}, read from /proc. */
export function processesStartedBy(root = process.pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push({ pid: Number(entry), name });
    } catch {
      // The process ended while we looked.
    }
  }
  const found = [];
  const pending = [root];
  while (pending.length > 0) {
    for (const child of children.get(pending.pop()) ?? []) {
      found.push(child);
      pending.push(child.pid);
    }
  }
  return found;
}

/** Kills the one page process (WebKit's web process) that the test started, as a crash would; answers its pid. */
export function killPageProcess() {
  const pages = processesStartedBy().filter((process) => process.name.startsWith('WebKitWebProces'));
  assert.equal(pages.length, 1, `one page process expected: ${JSON.stringify(pages)}`);
  process.kill(pages[0].pid, 'SIGKILL');
  return pages[0].pid;
}

/** A fresh home with its XDG folders, on disk beside the build (not tmpfs). */
export function makeHome(prefix = 'orvane-window-') {
  const base = existsSync(buildDir) ? buildDir : tmpdir();
  const home = mkdtempSync(path.join(base, prefix));
  for (const sub of ['.local/share', '.cache', '.config', 'tmp']) mkdirSync(path.join(home, sub), { recursive: true });
  return home;
}

export function homeEnvironment(home) {
  return {
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    TMPDIR: path.join(home, 'tmp'),
    // The web processes would otherwise keep writing shader caches into the home after the
    // window closed, racing its removal.
    MESA_SHADER_CACHE_DISABLE: 'true',
  };
}

/** Removes a test home, retrying while late writers finish. */
export function removeHome(home) {
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

function track(child, name) {
  let output = '';
  child.stdout?.on('data', (chunk) => (output += chunk));
  child.stderr?.on('data', (chunk) => (output += chunk));
  return { child, name, output: () => output };
}

function readFirstLine(stream) {
  return new Promise((resolve, reject) => {
    let text = '';
    const onData = (chunk) => {
      text += chunk;
      const end = text.indexOf('\n');
      if (end >= 0) {
        stream.off('data', onData);
        resolve(text.slice(0, end).trim());
      }
    };
    stream.on('data', onData);
    stream.on('error', reject);
    stream.on('end', () => reject(new Error(`stream ended before a line: ${text}`)));
  });
}

/**
 * Starts Xvfb and a session bus for the tests of one file. Returns the environment that
 * every program of the test must get, and a stop function.
 */
export async function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const display = `:${await readFirstLine(xvfb.stdout)}`;
  const dbus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const busAddress = await readFirstLine(dbus.stdout);
  const environment = { DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: busAddress, GDK_BACKEND: 'x11' };
  return {
    environment,
    /** Ends the X server alone, as a logout that takes the display down first does; the bus stays. */
    async endXServer() {
      const ended = once(xvfb, 'exit');
      xvfb.kill();
      await ended;
    },
    async stop() {
      const ended = [dbus, xvfb].map((child) => (child.exitCode !== null || child.signalCode !== null ? null : once(child, 'exit')));
      dbus.kill();
      xvfb.kill();
      await Promise.all(ended);
    },
  };
}

async function request(base, method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json().catch(() => ({}));
  if (!response.ok) {
    const detail = answer.value ? `${answer.value.error}: ${answer.value.message}` : response.statusText;
    throw new Error(`WebDriver ${method} ${route} failed: ${detail}`);
  }
  return answer.value;
}

export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const PERSONALISATION_KEY = 'ov-personalisation-v1';

/**
 * Starts the application (or another `binary` built on the shell) under WebDriver inside
 * `display` with a throwaway home (or the given one) and navigates it to the page, past
 * Getting started unless `gettingStarted` asks for it.
 */
export async function startOrvane({
  display,
  home = makeHome(),
  env = {},
  args = [],
  navigate = true,
  gettingStarted = false,
  binary = orvaneBinary,
} = {}) {
  if (!display) throw new Error('startOrvane needs a display from startDisplay()');
  return openSession({
    display,
    home,
    env,
    navigate,
    gettingStarted,
    capabilities: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } },
  });
}

/**
 * Starts `binary` with --automation as a child of the test, without WebDriver, its web
 * engine's inspector at a free loopback port (`inspector`); attachOrvane opens sessions on
 * it. Unlike a program WebDriver starts, it outlives a session, also through a restart in
 * place (the same process, and the same inspector address from its environment).
 */
export async function launchForAutomation({ display, home, env = {}, binary = orvaneBinary }) {
  const inspector = `127.0.0.1:${await freePort()}`;
  const launched = launchPlain({
    display,
    home,
    binary,
    args: ['--automation'],
    env: { WEBKIT_INSPECTOR_SERVER: inspector, ...env },
  });
  return { ...launched, inspector };
}

/**
 * A WebDriver session on the program listening at `inspector` (from launchForAutomation),
 * navigated as startOrvane does; waits up to `timeout` ms for the program to accept it.
 */
export function attachOrvane({ display, home, inspector, navigate = true, gettingStarted = false, timeout = 20000 }) {
  return openSession({
    display,
    home,
    navigate,
    gettingStarted,
    capabilities: {},
    driverArgs: [`--target=${inspector}`],
    sessionTimeout: timeout,
  });
}

/** Waits until the WebKitWebDriver at `base` answers its status. */
export function webDriverStarted(base) {
  const answers = () => fetch(`${base}/status`).then(() => true, () => false);
  return waitUntil(answers, 'WebKitWebDriver to start', { timeout: 5000, interval: 50 });
}

async function openSession({ display, home, env = {}, navigate, gettingStarted, capabilities, driverArgs = [], sessionTimeout = 0 }) {
  const port = await freePort();
  const driver = track(
    spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1', ...driverArgs], {
      env: { ...process.env, ...display.environment, ...homeEnvironment(home), ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    }),
    'WebKitWebDriver',
  );
  const base = `http://127.0.0.1:${port}`;
  await webDriverStarted(base).catch((error) => {
    throw new Error(`${error.message}: ${driver.output()}`);
  });
  // The program may take a moment to accept a session (`sessionTimeout`); until then each
  // attempt fails.
  let failure;
  const opened = () =>
    request(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } }).catch((error) => {
      failure = error;
      return null;
    });
  const session = await waitUntil(opened, 'a WebDriver session', { timeout: sessionTimeout, interval: 200 }).catch(() => {
    driver.child.kill();
    throw new Error(`${failure.message}\n${driver.output()}`);
  });
  const id = session.sessionId;
  const call = (method, route, body) => request(base, method, `/session/${id}${route}`, body);
  await call('POST', '/timeouts', { implicit: 3000, script: 30000 });

  const app = {
    home,
    sessionId: id,
    capabilities: session.capabilities,
    call,
    output: driver.output,
    navigate: (url = pageStartUrl) => call('POST', '/url', { url }),
    url: () => call('GET', '/url'),
    execute: (script, scriptArgs = []) => call('POST', '/execute/sync', { script, args: scriptArgs }),
    executeAsync: (script, scriptArgs = []) => call('POST', '/execute/async', { script, args: scriptArgs }),
    async find(selector) {
      const found = await call('POST', '/element', { using: 'css selector', value: selector });
      return found[ELEMENT];
    },
    async text(selector) {
      const element = await app.find(selector);
      return call('GET', `/element/${element}/text`);
    },
    async click(selector) {
      await call('POST', `/element/${await app.find(selector)}/click`, {});
    },
    /** Clicks the button whose text is `text` inside `scope` (a selector). */
    async clickButton(scope, text, timeout = 5000) {
      // Parts of the page load when first shown, so the button may arrive a moment later.
      const button = () =>
        app.execute(
          `const [scope, text] = arguments;
           return [...document.querySelectorAll(scope + ' button')].find((b) => b.textContent.trim() === text) ?? null;`,
          [scope, text],
        );
      const element = await waitUntil(button, `a button "${text}" in ${scope}`, { timeout, interval: 50 }).catch(() => {
        throw new Error(`no button "${text}" in ${scope}`);
      });
      await call('POST', `/element/${element[ELEMENT]}/click`, {});
    },
    windowRect: () => call('GET', '/window/rect'),
    /** The page as shown, a PNG in base64. */
    screenshot: () => call('GET', '/screenshot'),
    setWindowRect: (rect) => call('POST', '/window/rect', rect),
    /** Calls a command through the page's shell object; resolves {ok, value|error}. */
    invoke: (command, commandArgs = {}) =>
      app.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__ORVANE_SHELL__.invoke(arguments[0], arguments[1])
           .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
        [command, commandArgs],
      ),
    waitFor(script, { timeout = 10000, interval = 100 } = {}) {
      return waitUntil(() => app.execute(script), script, { timeout, interval });
    },
    async close() {
      try {
        await request(base, 'DELETE', `/session/${id}`);
      } catch {
        // The application may already have ended.
      }
      await endChild(driver.child);
    },
    removeHome() {
      removeHome(home);
    },
  };
  if (navigate) {
    await app.navigate();
    await app.waitFor('return document.readyState === "complete"');
    if (!gettingStarted) {
      // A fresh home is a first start, where Getting started opens over the page: the
      // answers are stored as given and the page loaded again, as after a finished setup.
      await app.execute(
        'localStorage.setItem(arguments[0], arguments[1]); return true',
        [PERSONALISATION_KEY, JSON.stringify({ version: 1, completed: true, platforms: ['recording'], sources: [] })],
      );
      await app.navigate();
      await app.waitFor('return document.readyState === "complete"');
    }
  }
  return app;
}

/**
 * Starts the application (`binary`) without WebDriver (as the run command does) inside
 * `display`. Returns the child and a stop function that ends it and waits.
 */
export function launchPlain({ display, home, env = {}, args = [], binary = orvaneBinary }) {
  const child = track(
    spawn(binary, args, {
      env: { ...process.env, ...display.environment, ...homeEnvironment(home), ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    }),
    path.basename(binary),
  );
  return {
    child: child.child,
    output: child.output,
    exited: new Promise((resolve) => child.child.once('exit', (code, signal) => resolve({ code, signal }))),
    stop: () => endChild(child.child),
  };
}

// Ends `child` unless it has ended already (by itself or by a signal), and waits until it has.
function endChild(child) {
  const ended = () => child.exitCode !== null || child.signalCode !== null;
  if (!ended()) child.kill('SIGTERM');
  return new Promise((resolve) => {
    if (ended()) resolve();
    else child.once('exit', resolve);
  });
}
