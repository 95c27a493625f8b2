// The updater through the real window. An installed 0.1.10 (scripts/install into a fresh
// home) finds 0.1.11 in a manifest served over HTTPS on loopback with a certificate made
// here, installs it beside itself and restarts into it: the same process then runs the new
// version's program and its page shows the new label. A package whose bytes differ from
// its signature leaves 0.1.10 running and its installation untouched.
//
// The program is started by the test (not by WebDriver) so that it can be followed through
// the restart, which replaces the process in place and keeps --automation and the
// inspector address: a second WebDriver session then drives the restarted program.
// The builds, the key and the package's signature come from tests/window/update_packages.sh
// (scripts/test runs it).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, lstatSync, readFileSync, readdirSync, readlinkSync } from 'node:fs';
import { createServer } from 'node:https';
import path from 'node:path';
import {
  attachOrvane,
  buildDir,
  homeEnvironment,
  launchForAutomation,
  makeHome,
  removeHome,
  repositoryRoot,
  startDisplay,
  waitUntil,
} from './harness.mjs';

const prepared = path.join(buildDir, 'update-test');
const newPackage = path.join(prepared, 'orvane-0.1.11.tar.gz');
// The manifest's key for the machine the test build runs on.
const platform = `linux-${{ x64: 'x86_64', arm64: 'aarch64' }[process.arch] ?? process.arch}`;

let display;
let fixtures;
let server;
const served = new Map();
let manifestRequests = 0;

before(async () => {
  assert.ok(
    existsSync(newPackage) && existsSync(`${newPackage}.minisig`) && existsSync(path.join(prepared, 'build', 'orvane')),
    'the update test builds are missing: run tests/window/update_packages.sh',
  );
  display = await startDisplay();
  fixtures = makeHome('orvane-update-fixtures-');
  const made = spawnSync(
    'openssl',
    ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', path.join(fixtures, 'key.pem'), '-out', path.join(fixtures, 'cert.pem'), '-days', '2',
      '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'],
    { encoding: 'utf8' },
  );
  assert.equal(made.status, 0, made.stderr);
  server = createServer(
    { key: readFileSync(path.join(fixtures, 'key.pem')), cert: readFileSync(path.join(fixtures, 'cert.pem')) },
    (request, response) => {
      if (request.url === '/updates/tester.json') manifestRequests += 1;
      const body = served.get(request.url);
      if (body === undefined) response.writeHead(404).end();
      else response.writeHead(200, { 'content-length': body.length }).end(body);
    },
  );
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
});

after(async () => {
  server?.close();
  await display?.stop();
  if (fixtures) removeHome(fixtures);
});

/** Serves the 0.1.11 package with the signature its release step made (its bytes changed after signing by `spoil`) and its manifest. */
function publish(spoil) {
  const signature = readFileSync(`${newPackage}.minisig`).toString('base64');
  const bytes = readFileSync(newPackage);
  if (spoil) spoil(bytes);
  const origin = `https://127.0.0.1:${server.address().port}`;
  served.set('/packages/orvane-0.1.11.tar.gz', bytes);
  served.set(
    '/updates/tester.json',
    Buffer.from(
      JSON.stringify({
        version: '0.1.11',
        notes: 'Test release.',
        pub_date: '2026-12-16T12:00:00Z',
        platforms: { [platform]: { url: `${origin}/packages/orvane-0.1.11.tar.gz`, signature } },
      }),
    ),
  );
}

/** A fresh home with the 0.1.10 test build installed by scripts/install, started from its `current` link. */
async function startInstalled() {
  const home = makeHome('orvane-update-');
  const installed = spawnSync(path.join(repositoryRoot, 'scripts', 'install'), ['--no-build'], {
    env: { ...process.env, ...homeEnvironment(home), ORVANE_BUILD_DIR: path.join(prepared, 'build') },
    encoding: 'utf8',
  });
  assert.equal(installed.status, 0, installed.stderr);
  const root = path.join(home, '.local/share/com.velquist/install');
  assert.equal(readlinkSync(path.join(root, 'current')), 'versions/0.1.10');
  const program = await launchForAutomation({
    display,
    home,
    binary: path.join(root, 'current', 'bin', 'orvane'),
    env: {
      ORVANE_TEST_UPDATE_MANIFEST_URL: `https://127.0.0.1:${server.address().port}/updates/tester.json`,
      ORVANE_TEST_UPDATE_CERTIFICATES: path.join(fixtures, 'cert.pem'),
    },
  });
  const app = await attachOrvane({ display, home, inspector: program.inspector });
  return { home, root, program, app };
}

/**
 * Records in the page, before its update check runs (a few seconds after it loaded), when
 * the check's answer has reached the page: `window.__updateCheckAnswered` settles a task
 * after the page took that answer, once the page has shown what it found.
 */
function watchUpdateCheck(app) {
  return app.execute(
    `const channel = window.webkit.messageHandlers.orvane;
     const post = channel.postMessage.bind(channel);
     let answered;
     window.__updateCheckAnswered = new Promise((resolve) => (answered = resolve));
     channel.postMessage = (message) => {
       const reply = post(message);
       if (JSON.parse(message).command === 'plugin:updater|check') {
         // Chained after the page's own handler of the reply, then a task later, when the
         // page has drawn what that handler stored.
         Promise.resolve().then(() => reply.finally(() => setTimeout(answered, 0)));
       }
       return reply;
     };
     return true;`,
  );
}

const programOf = (pid) => readlinkSync(`/proc/${pid}/exe`);
const versionProgram = (root, version) => path.join(root, 'versions', version, 'bin', 'orvane');
const bannerHeading = (app) => app.execute('return document.querySelector("aside.app-update h2")?.textContent ?? null');
const waitForHeading = (app, heading, timeout) =>
  app.waitFor(`return document.querySelector("aside.app-update h2")?.textContent === ${JSON.stringify(heading)}`, {
    timeout,
  });

/** Every entry under `folder` with its kind, size, time and link target: equal listings mean nothing changed. */
function snapshot(folder) {
  const entries = [];
  const visit = (relative) => {
    for (const name of readdirSync(path.join(folder, relative)).sort()) {
      const entry = path.join(relative, name);
      const status = lstatSync(path.join(folder, entry));
      const link = status.isSymbolicLink() ? readlinkSync(path.join(folder, entry)) : '';
      entries.push(`${entry} ${status.mode} ${status.size} ${status.mtimeMs} ${link}`);
      if (status.isDirectory()) visit(entry);
    }
  };
  visit('');
  return entries;
}

test('an installed 0.1.10 updates to 0.1.11 and restarts into it; the restarted version removes the old folder', async () => {
  publish();
  const { home, root, program, app: first } = await startInstalled();
  let second;
  try {
    assert.equal(await first.text('.demo-build'), 'Demo · 0.1.10 · local');
    await waitForHeading(first, 'Orvane 0.1.11 is ready', 20000);
    await first.clickButton('aside.app-update', 'Install update');
    await waitForHeading(first, 'Update installed', 60000);
    assert.equal(await first.text('aside.app-update p'), 'Restart Orvane to use version 0.1.11.');
    // Installed beside the running version, which stays in place while it runs.
    assert.equal(readlinkSync(path.join(root, 'current')), 'versions/0.1.11');
    assert.equal(programOf(program.child.pid), versionProgram(root, '0.1.10'));
    assert.ok(existsSync(versionProgram(root, '0.1.10')), 'the running version was removed');
    assert.deepEqual(readdirSync(root).sort(), ['current', 'versions'], 'the download stayed behind');

    const checksBefore = manifestRequests;
    // The click ends the session's program: its answer may not come back.
    await first.clickButton('aside.app-update', 'Restart now').catch(() => {});
    await waitUntil(() => programOf(program.child.pid) === versionProgram(root, '0.1.11'), 'the process runs 0.1.11', 30000);
    assert.equal(program.child.exitCode, null, 'the restart ended the process instead of replacing it');
    await first.close();

    second = await attachOrvane({ display, home, inspector: program.inspector });
    await watchUpdateCheck(second);
    assert.equal(second.capabilities.browserVersion, '0.1.11');
    assert.equal(await second.text('.demo-build'), 'Demo · 0.1.11 · local');
    // Started, the new version removes the one it replaced.
    await waitUntil(() => !existsSync(path.join(root, 'versions', '0.1.10')), 'the old version folder is gone', 10000);
    assert.deepEqual(readdirSync(path.join(root, 'versions')), ['0.1.11']);
    assert.equal(readlinkSync(path.join(root, 'current')), 'versions/0.1.11');
    // Its own check finds the version it runs and offers nothing.
    await waitUntil(() => manifestRequests > checksBefore, 'the restarted version checks for an update', 20000);
    await second.executeAsync('const done = arguments[0]; window.__updateCheckAnswered.then(() => done(true));');
    assert.equal(await bannerHeading(second), null);
  } catch (error) {
    error.message += `\n--- program output:\n${program.output()}`;
    throw error;
  } finally {
    await second?.close();
    await first.close();
    await program.stop();
    removeHome(home);
  }
});

test('a package that differs from its signature leaves 0.1.10 running and its installation untouched', async () => {
  publish((bytes) => {
    bytes[Math.floor(bytes.length / 2)] ^= 0xff;
  });
  const { home, root, program, app } = await startInstalled();
  try {
    const installation = snapshot(root);
    await waitForHeading(app, 'Orvane 0.1.11 is ready', 20000);
    await app.clickButton('aside.app-update', 'Install update');
    await waitForHeading(app, 'Couldn’t install the update', 60000);
    assert.equal(
      await app.execute('return document.querySelector("aside.app-update .app-update-detail code")?.textContent ?? null'),
      'The downloaded update does not match its signature.',
    );
    assert.deepEqual(snapshot(root), installation);
    assert.equal(readlinkSync(path.join(root, 'current')), 'versions/0.1.10');
    assert.equal(program.child.exitCode, null);
    assert.equal(programOf(program.child.pid), versionProgram(root, '0.1.10'));
    assert.equal(await app.text('.demo-build'), 'Demo · 0.1.10 · local');
  } catch (error) {
    error.message += `\n--- program output:\n${program.output()}`;
    throw error;
  } finally {
    await app.close();
    await program.stop();
    removeHome(home);
  }
});
