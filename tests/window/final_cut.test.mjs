// The Final Cut Pro hand-off through the real window: a card dragged into a stand-in for
// Final Cut Pro (its own X client) delivers the card's XML, a drag dropped on the bare
// screen is cancelled, a clip dragged from the stand-in becomes a new interview, other drags
// still reach the page, the application's own URLs opened through the desktop reach it, and
// only the URLs it acts on raise its window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  buildDir,
  dragPointer,
  homeEnvironment,
  makeHome,
  orvaneBinary,
  recordingFixture,
  removeHome,
  repositoryRoot,
  startDisplay,
  startHelperClient,
  startOrvane,
  waitUntil,
  xdotool,
} from './harness.mjs';

const helpers = path.join(buildDir, 'tests', 'window');
const dtd = path.join(repositoryRoot, '..', 'shared', 'fixtures', 'fcpxml', 'FCPXMLv1_10.dtd');

const fixture = recordingFixture('orvane-fcp-media-', 'Harbour interview.mp4', 4);

function resources() {
  return `<resources>
    <format id="r1" name="FFVideoFormat320x240p25" frameDuration="100/2500s" width="320" height="240"/>
    <asset id="r2" name="Harbour interview" start="0s" duration="4s" hasVideo="1" format="r1" hasAudio="1" videoSources="1" audioSources="1" audioChannels="1" audioRate="48000">
      <media-rep kind="original-media" src="${pathToFileURL(fixture.recording).href}"/>
    </asset>
  </resources>`;
}

// A story in the drag-card form: its clips directly under fcpxml.
const story = () => `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE fcpxml>
<fcpxml version="1.10">${resources()}<asset-clip ref="r2" offset="0s" name="Passage 1" start="1s" duration="2s" format="r1" tcFormat="NDF"/></fcpxml>
`;
// A browser clip as Final Cut offers it.
const clip = () => `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE fcpxml>
<fcpxml version="1.10">
  ${resources()}
  <event name="Interviews">
    <asset-clip ref="r2" offset="0s" name="Harbour clip" start="0s" duration="4s" format="r1" tcFormat="NDF"/>
  </event>
</fcpxml>
`;

// Eight even steps from `from` to `to`, and a last small move that drop targets see as motion over them.
function drag(from, to) {
  const steps = Array.from({ length: 8 }, (_, i) => from.map((start, axis) => Math.round(start + ((to[axis] - start) * (i + 1)) / 8)));
  return dragPointer(fixture.display, [from, ...steps, [to[0] + 2, to[1] + 1]]);
}

function startPeer(mode, argument) {
  return startHelperClient(fixture.display, path.join(helpers, 'orvane_final_cut_peer'), [1600, 100, mode, argument]);
}

async function listen(app, events) {
  await app.executeAsync(
    `const [events, done] = arguments;
     window.__seen = [];
     Promise.all(events.map((event) => window.__ORVANE_SHELL__.listen(event, (received) => window.__seen.push([event, received.payload]))))
       .then(() => done(true));`,
    [events],
  );
}

const seen = (app, event) => app.execute('return window.__seen.filter(([e]) => e === arguments[0]).map(([, p]) => p)', [event]);

async function waitForEvent(app, event, count = 1) {
  await waitUntil(async () => (await seen(app, event)).length >= count, `${event} ×${count}`, { timeout: 10000 });
  return seen(app, event);
}

// Where the page's viewport lies on the screen: the window has no frame under Xvfb.
function viewportOrigin() {
  const id = xdotool(fixture.display, 'search', '--name', '^Orvane$').trim().split('\n')[0];
  const geometry = xdotool(fixture.display, 'getwindowgeometry', '--shell', id);
  const value = (name) => Number(geometry.match(new RegExp(`${name}=(\\d+)`))[1]);
  return [value('X'), value('Y')];
}

test('a card drags its XML into Final Cut, a drag onto the bare screen is cancelled, a clip from Final Cut opens a new interview', async () => {
  const app = await startOrvane({ display: fixture.display });
  const received = path.join(app.home, 'received.fcpxml');
  const target = startPeer('target', received);
  try {
    await target.ready();
    await listen(app, ['final-cut-drag-ended', 'final-cut-import', 'final-cut-hover', 'final-cut-error']);
    const xml = story();
    const card = { x: 100, y: 300, width: 400, height: 80, xml, title: 'Version 1 · Harbour story', sourcePath: fixture.recording };
    assert.deepEqual(await app.invoke('final_cut_cards', { cards: [card] }), { ok: true, value: null });
    const [left, top] = viewportOrigin();
    const onCard = [left + 300, top + 340];

    await drag(onCard, [1700, 200]);
    assert.deepEqual(await waitForEvent(app, 'final-cut-drag-ended'), ['handed-off']);
    await waitUntil(() => target.said.text.includes('received'), 'the peer to receive the XML', { timeout: 5000 });
    assert.equal(readFileSync(received, 'utf8'), xml);
    const valid = spawnSync('xmllint', ['--noout', '--dtdvalid', dtd, received], { encoding: 'utf8' });
    assert.equal(valid.status, 0, valid.stderr);

    await drag(onCard, [1500, 1100]);
    assert.deepEqual(await waitForEvent(app, 'final-cut-drag-ended', 2), ['handed-off', 'cancelled']);
    assert.deepEqual(await seen(app, 'final-cut-import'), [], 'neither drag came back as a drop');
  } finally {
    target.stop();
  }

  const clipFile = path.join(app.home, 'clip.fcpxml');
  writeFileSync(clipFile, clip());
  const source = startPeer('clip', clipFile);
  try {
    await source.ready();
    const [left, top] = viewportOrigin();
    await drag([1700, 200], [left + 700, top + 420]);
    assert.deepEqual(await waitForEvent(app, 'final-cut-import'), [clip()]);
    const hover = await seen(app, 'final-cut-hover');
    assert.ok(hover.includes('true') && hover.at(-1) === 'false', JSON.stringify(hover));
    // The page takes the clip into the new-interview dialog with its recording.
    const shown = await app.waitFor(
      `const dialog = document.querySelector('[role="dialog"]');
       const source = dialog?.querySelector('[data-testid="interview-source"]')?.textContent ?? '';
       return source.includes('Harbour interview.mp4') && {
         heading: dialog.querySelector('h2')?.textContent,
         names: [...dialog.querySelectorAll('input[type="text"]')].map((input) => input.value),
         fromFinalCut: dialog.querySelector('[data-testid="origin-final-cut"]') !== null,
         alert: document.querySelector('[data-testid="import-alert"]')?.textContent ?? '',
       };`,
      { timeout: 20000 },
    );
    assert.deepEqual({ ...shown, names: shown.names.slice(0, 1) }, { heading: 'Add your interview', names: ['Harbour clip'], fromFinalCut: true, alert: '' });
  } finally {
    source.stop();
    await app.close();
    app.removeHome();
  }
});

test('a plain text drag still reaches the page, and its leaving ends any hover', async () => {
  const app = await startOrvane({ display: fixture.display });
  const source = startPeer('text', 'plain words');
  try {
    await source.ready();
    await listen(app, ['final-cut-hover', 'final-cut-import']);
    await app.execute(`
      window.__dropped = [];
      document.addEventListener('dragover', (event) => event.preventDefault());
      document.addEventListener('drop', (event) => { event.preventDefault(); window.__dropped.push(event.dataTransfer.getData('text/plain')); });`);
    const [left, top] = viewportOrigin();
    await drag([1700, 200], [left + 700, top + 420]);
    assert.deepEqual(await app.waitFor('return window.__dropped.length > 0 && window.__dropped'), ['plain words']);
    assert.deepEqual(await seen(app, 'final-cut-import'), []);
    const hover = await seen(app, 'final-cut-hover');
    assert.ok(!hover.includes('true') && hover.includes('false'), JSON.stringify(hover));
  } finally {
    source.stop();
    await app.close();
    app.removeHome();
  }
});

test('orvane:// URLs opened through the desktop reach the running window as page events', async () => {
  const home = makeHome();
  const applications = path.join(home, '.local/share/applications');
  mkdirSync(applications, { recursive: true });
  const entry = readFileSync(path.join(repositoryRoot, 'shell', 'com.velquist.desktop.in'), 'utf8').replace('@EXEC@', orvaneBinary);
  writeFileSync(path.join(applications, 'com.velquist.desktop'), entry);
  writeFileSync(path.join(home, '.config', 'mimeapps.list'), '[Default Applications]\nx-scheme-handler/orvane=com.velquist.desktop\n');
  const app = await startOrvane({ display: fixture.display, home });
  try {
    await listen(app, ['premiere-open', 'premiere-folder-pairing']);
    const open = (url) => {
      const run = spawnSync('gio', ['open', url], { env: { ...process.env, ...fixture.display.environment, ...homeEnvironment(home) }, encoding: 'utf8', timeout: 20000 });
      assert.equal(run.status, 0, run.stderr);
    };
    open('orvane://premiere/ABCDEFGH');
    assert.deepEqual(await waitForEvent(app, 'premiere-open'), ['ABCDEFGH']);
    open('orvane://premiere/ABCD_EFGH');
    const pairing = 'orvane://premiere-pairing?folder=%2Ftmp%2Fexchange&request=r1';
    open(pairing);
    assert.deepEqual(await waitForEvent(app, 'premiere-folder-pairing'), [pairing]);
    assert.deepEqual(await seen(app, 'premiere-open'), ['ABCDEFGH'], 'the job id with "_" raised nothing');
  } finally {
    await app.close();
    app.removeHome();
  }
});

// On a display of its own whose stand-in window manager keeps _NET_ACTIVE_WINDOW and logs
// every activation it grants: the URLs that are ignored must leave another window active.
test('an orvane:// URL that is ignored leaves another window active, and one that is acted on raises the window', async () => {
  const screen = await startDisplay();
  const environment = { ...process.env, ...screen.environment };
  const manager = spawn(path.join(helpers, 'orvane_active_window'), [], { env: environment, stdio: ['ignore', 'pipe', 'inherit'] });
  const granted = [];
  let pending = '';
  manager.stdout.on('data', (chunk) => {
    const lines = (pending + chunk).split('\n');
    pending = lines.pop();
    granted.push(...lines);
  });
  const home = makeHome();
  const run = (command, args) => {
    const ran = spawnSync(command, args, { env: { ...environment, ...homeEnvironment(home) }, encoding: 'utf8', timeout: 60000 });
    assert.equal(ran.status, 0, `${command}: ${ran.stderr}`);
    return ran.stdout.trim();
  };
  const activeWindow = () => Number(run('xdotool', ['getactivewindow']));
  try {
    await waitUntil(() => granted.length > 0, 'the stand-in window manager');
    const other = Number(granted[0].split(' ')[1]);
    const app = await startOrvane({ display: screen, home });
    try {
      await listen(app, ['premiere-open', 'premiere-folder-pairing']);
      // The mapped window: GTK's hidden client leader carries the same title.
      const orvane = Number(run('xdotool', ['search', '--onlyvisible', '--name', '^Orvane$']).split('\n')[0]);
      const hex = (id) => `active 0x${id.toString(16)}`;
      run('xdotool', ['windowactivate', '--sync', String(other)]);
      assert.equal(activeWindow(), other);
      // The stand-in's log line of that activation arrives on its own time.
      await waitUntil(() => granted.at(-1) === hex(other), 'the first activation');
      const before = granted.length;

      // One later launch hands all its URLs to the running window at once and ends.
      run(orvaneBinary, [
        'orvane://elsewhere/ABCDEFGH',
        'orvane://Premiere/ABCDEFGH',
        'orvane://premiere/ABCDEFG',
        `orvane://premiere/${'A'.repeat(81)}`,
        'orvane://premiere/ABCD_EFGH',
        'orvane://premiere/ABCD.EFGH',
      ]);
      // A method call on the application is answered after the URLs before it were handled.
      run('gdbus', ['call', '--session', '--dest', 'com.velquist', '--object-path', '/com/velquist', '--method', 'org.gtk.Actions.List']);
      assert.equal(activeWindow(), other, 'an ignored URL raised the window');

      run(orvaneBinary, ['orvane://premiere/ABCDEFGH']);
      assert.deepEqual(await waitForEvent(app, 'premiere-open'), ['ABCDEFGH']);
      await waitUntil(() => activeWindow() === orvane, 'the window raised for the job');
      // Activating the other window again comes after every request the application made.
      run('xdotool', ['windowactivate', '--sync', String(other)]);
      await waitUntil(() => granted.at(-1) === hex(other), 'the last activation');
      assert.deepEqual(granted.slice(before), [hex(orvane), hex(other)], 'the window was raised once, for the job only');
      assert.deepEqual(await seen(app, 'premiere-folder-pairing'), []);
    } finally {
      await app.close();
    }
  } finally {
    manager.kill();
    await screen.stop();
    removeHome(home);
  }
});
