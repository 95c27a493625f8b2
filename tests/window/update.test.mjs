// The updater through the real window: an installed 0.1.10 finds 0.1.11 in a manifest served
// over HTTPS on loopback (a certificate made here), installs it beside itself and restarts
// into it; a tampered package leaves 0.1.10 running and its installation untouched. The
// packages and their key come from tests/window/update_packages.sh (scripts/test runs it).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readlinkSync, readdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import path from 'node:path';
import { buildDir, makeHome, removeHome, startDisplay, startOrvane } from './harness.mjs';

const packages = path.join(buildDir, 'update-test');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let display;
let fixtures;
let server;
let served;
before(async () => {
  assert.ok(
    existsSync(path.join(packages, 'orvane-0.1.11.tar.gz')),
    'the update packages are missing: run tests/window/update_packages.sh',
  );
  display = await startDisplay();
  fixtures = makeHome('orvane-update-fixtures-');
  const made = spawnSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', path.join(fixtures, 'key.pem'), '-out', path.join(fixtures, 'cert.pem'), '-days', '2',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
  ], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  served = new Map();
  server = createServer(
    { key: readFileSync(path.join(fixtures, 'key.pem')), cert: readFileSync(path.join(fixtures, 'cert.pem')) },
    (request, response) => {
      const body = served.get(request.url);
      if (body === undefined) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'content-length': body.length }).end(body);
    },
  );
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
});
after(async () => {
  server?.close();
  await display?.stop();
  if (fixtures) removeHome(fixtures);
});

const origin = () => `https://127.0.0.1:${server.address().port}`;

/** The package of 0.1.11 (spoiled by `change` when given), signed with the test key, and its manifest. */
function publish(change) {
  let bytes = readFileSync(path.join(packages, 'orvane-0.1.11.tar.gz'));
  const signed = path.join(fixtures, 'orvane-0.1.11.tar.gz');
  writeFileSync(signed, bytes);
  const signing = spawnSync('minisign', ['-S', '-s', path.join(packages, 'keys', 'update.key'), '-m', signed, '-t', 'orvane 0.1.11'], {
    encoding: 'utf8',
  });
  assert.equal(signing.status, 0, signing.stderr);
  const signature = readFileSync(`${signed}.minisig`).toString('base64');
  if (change) bytes = change(Buffer.from(bytes));
  served.set('/packages/orvane-0.1.11.tar.gz', bytes);
  served.set(
    '/updates/tester.json',
    Buffer.from(
      JSON.stringify({
        version: '0.1.11',
        notes: 'Test release.',
        pub_date: '2026-12-16T12:00:00Z',
        platforms: { 'linux-x86_64': { url: `${origin()}/packages/orvane-0.1.11.tar.gz`, signature } },
      }),
    ),
  );
}

/** A home with 0.1.10 installed as scripts/install lays it out. */
function installedHome() {
  const home = makeHome('orvane-update-');
  const root = path.join(home, '.local/share/com.velquist/install');
  const folder = path.join(root, 'versions', '0.1.10');
  mkdirSync(folder, { recursive: true });
  const unpacked = spawnSync('tar', ['--extract', '--gzip', '--file', path.join(packages, 'orvane-0.1.10.tar.gz'), '--directory', folder]);
  assert.equal(unpacked.status, 0);
  symlinkSync('versions/0.1.10', path.join(root, 'current'));
  return { home, root, program: path.join(root, 'current', 'bin', 'orvane') };
}

async function startInstalled() {
  const installed = installedHome();
  const app = await startOrvane({
    display,
    home: installed.home,
    binary: installed.program,
    env: {
      ORVANE_TEST_UPDATE_MANIFEST_URL: `${origin()}/updates/tester.json`,
      ORVANE_TEST_UPDATE_CERTIFICATES: path.join(fixtures, 'cert.pem'),
    },
  });
  return { ...installed, app };
}

const bannerHeading = (app) => app.execute('return document.querySelector("aside.app-update h2")?.textContent ?? null');
const versionLabel = (app) => app.execute('return document.querySelector(".demo-build")?.textContent ?? null');

/** The running program of the process whose command line is `program`. */
function processesRunning(program) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0] === program) {
        found.push({ pid: Number(entry), exe: readlinkSync(`/proc/${entry}/exe`) });
      }
    } catch {
      // Ended while we looked.
    }
  }
  return found;
}

async function pressButton(app, text) {
  const clicked = await app.execute(
    `const button = [...document.querySelectorAll('aside.app-update button')].find((b) => b.textContent === arguments[0]);
     if (!button) return false;
     button.click();
     return true;`,
    [text],
  );
  assert.ok(clicked, `no banner button "${text}"`);
}

test('an installed 0.1.10 updates to 0.1.11 and restarts into it; the old folder goes at the next start', async () => {
  publish();
  const { app, home, root, program } = await startInstalled();
  try {
    assert.match(await versionLabel(app), /· 0\.1\.10 ·/);
    await app.waitFor('return document.querySelector("aside.app-update h2")?.textContent === "Orvane 0.1.11 is ready"', {
      timeout: 20000,
    });
    await pressButton(app, 'Install update');
    await app.waitFor('return document.querySelector("aside.app-update h2")?.textContent === "Update installed"', {
      timeout: 60000,
    });
    assert.equal(readlinkSync(path.join(root, 'current')), 'versions/0.1.11');
    assert.ok(existsSync(path.join(root, 'versions', '0.1.10', 'bin', 'orvane')), 'the running version stays until the next start');
    const [running] = processesRunning(program);
    assert.ok(running, 'the application process is running');
    assert.equal(running.exe, path.join(root, 'versions', '0.1.10', 'bin', 'orvane'));

    await pressButton(app, 'Restart now');
    // The process replaces itself: the same process now runs the new version's program.
    const end = Date.now() + 30000;
    let restarted = null;
    while (Date.now() < end && !restarted) {
      restarted = processesRunning(program).find((entry) => entry.exe.includes(`${path.sep}0.1.11${path.sep}`)) ?? null;
      if (!restarted) await sleep(100);
    }
    assert.ok(restarted, 'the application restarted into 0.1.11');
    while (existsSync(path.join(root, 'versions', '0.1.10')) && Date.now() < end) await sleep(100);
    assert.ok(!existsSync(path.join(root, 'versions', '0.1.10')), 'the new version removed the old folder when it started');
    process.kill(restarted.pid, 'SIGTERM');
    await app.close();

    // The version the installation now starts shows its own label.
    const again = await startOrvane({ display, home, binary: program });
    try {
      assert.match(await versionLabel(again), /· 0\.1\.11 ·/);
    } finally {
      await again.close();
    }
  } finally {
    await app.close();
    removeHome(home);
  }
});

test('a tampered package leaves 0.1.10 running and its installation untouched', async () => {
  publish((bytes) => {
    bytes[Math.floor(bytes.length / 2)] ^= 0xff;
    return bytes;
  });
  const { app, home, root } = await startInstalled();
  try {
    const before = readdirSync(path.join(root, 'versions'));
    await app.waitFor('return document.querySelector("aside.app-update h2")?.textContent === "Orvane 0.1.11 is ready"', {
      timeout: 20000,
    });
    await pressButton(app, 'Install update');
    await app.waitFor('return document.querySelector("aside.app-update h2")?.textContent === "Couldn’t install the update"', {
      timeout: 60000,
    });
    const detail = await app.execute('return document.querySelector(".app-update-detail code")?.textContent');
    assert.equal(detail, 'The downloaded update does not match its signature.');
    assert.equal(readlinkSync(path.join(root, 'current')), 'versions/0.1.10');
    assert.deepEqual(readdirSync(path.join(root, 'versions')), before);
    assert.deepEqual(
      readdirSync(root).sort(),
      ['current', 'versions'],
      'no download or unpacked folder stays behind',
    );
    assert.match(await versionLabel(app), /· 0\.1\.10 ·/);
    assert.equal(await bannerHeading(app), 'Couldn’t install the update');
  } finally {
    await app.close();
    removeHome(home);
  }
});
