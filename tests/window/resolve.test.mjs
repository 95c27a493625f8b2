// DaVinci Resolve through the real window: a fake Resolve install, the helper installed from
// the editor setup dialog, and the helper scripts run by the scripting-host stand-in
// (tools/resolve-host) against the files the application reads and writes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { cut, openFromProjectsScreen, writeStoredProject } from './export_support.mjs';
import { recordingFixture, repositoryRoot } from './harness.mjs';
import { interviewHome, inSession, MODEL_FILE, openInterviewSession, removeFolder } from './interview_support.mjs';

const fixture = recordingFixture('orvane-resolve-fixtures-', 'Garden interview.final.mov', 4);

/** A home whose Resolve install lies in the home itself; the preference is already chosen. */
function resolveHome() {
  const setup = interviewHome({ catalogue: { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: Buffer.from('model'), address: 'http://127.0.0.1:9/model' }, preinstalled: Buffer.from('model') });
  const root = path.join(setup.home, 'opt-resolve');
  mkdirSync(path.join(root, 'docs'), { recursive: true });
  writeFileSync(path.join(root, 'docs', 'Welcome.txt'), 'Welcome to DaVinci Resolve 19.1\n');
  setup.env.ORVANE_RESOLVE_ROOT = root;
  return {
    ...setup,
    scripts: path.join(setup.home, '.local/share/DaVinciResolve/Fusion/Scripts/Utility/Orvane'),
    bridge: path.join(setup.home, '.local/share/Orvane/resolve-bridge-v1'),
  };
}

/** Runs one helper script under the stand-in with Resolve in `scenario` (a Lua table's text). */
function runHelper(setup, script, scenario) {
  const file = path.join(setup.home, 'tmp', 'scenario.lua');
  writeFileSync(file, `return ${scenario}\n`);
  const run = spawnSync('lua5.1', [path.join(repositoryRoot, 'tools/resolve-host/resolve_host_main.lua'), file, path.join(setup.scripts, script)], {
    encoding: 'utf8',
    env: { ...process.env, HOME: setup.home },
  });
  assert.equal(run.status, 0, run.stderr);
  const record = JSON.parse(run.stdout);
  assert.equal(record.error, null, run.stdout);
  return record;
}

const luaText = (text) => `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;

test('the helper installed from the setup dialog sends a clip that opens the new-interview dialog', async () => {
  const setup = resolveHome();
  try {
    await inSession(await openInterviewSession(fixture.display, setup), async (s) => {
      const dialog = '.platform-setup';
      await s.app.execute('localStorage.setItem("ov-platform-setup-v1", \'{"version":1,"completed":true,"platform":"davinci-resolve"}\'); return true');
      await s.click('button[aria-label="Open menu"]');
      await s.clickButton('aside', 'Editing platforms & connections');
      await s.app.waitFor('return document.querySelector(".platform-setup .setup-choices") !== null');
      await s.app.execute(
        'return [...document.querySelectorAll(".setup-choices button")].find((b) => b.textContent.startsWith("DaVinci Resolve")).click()',
      );
      await s.waitForText(`${dialog} .setup-step h3`, 'Set up Resolve');
      await s.clickButton(dialog, 'Set up Resolve');
      await s.waitForText(`${dialog} [role="status"]`, 'Helper installed. Restart Resolve, then run 03 Check connection.');
      assert.deepEqual(readdirSync(setup.scripts).sort(), [
        '01 Send clip to Orvane.lua',
        '02 Create Orvane timeline.lua',
        '03 Check connection.lua',
        'config.ov',
      ]);
      await s.waitForText(`${dialog} .setup-step h3`, 'Restart Resolve to finish setup');

      // Resolve restarted: script 03 answers the handshake.
      runHelper(setup, '03 Check connection.lua', '{ project = { id = "resolve-project-1", name = "Garden documentary", clips = {} } }');
      await s.waitForText(`${dialog} .setup-step h3`, 'Setup complete');
      await s.clickButton(dialog, 'Done');
      await s.app.waitFor('return document.querySelector(".platform-setup") === null');

      const sent = runHelper(
        setup,
        '01 Send clip to Orvane.lua',
        `{ project = { id = "resolve-project-1", name = "Garden documentary", clips = { { id = "clip-9", name = "Garden interview.final.mov",
            properties = { ["File Path"] = ${luaText(fixture.recording)}, ["Clip Name"] = "Garden interview.final.mov" } } } } }`,
      );
      assert.ok(sent.launched.length > 0, 'script 01 brings Orvane forward');
      await s.waitForText('[data-step="2"] [data-testid="origin-resolve"] strong', 'From DaVinci Resolve');
      const shown = await s.app.execute(`
        const dialog = document.querySelector('[data-step="2"]');
        const card = dialog.querySelector('[data-testid="origin-resolve"]');
        return {
          name: dialog.querySelector('label input[type="text"]').value,
          card: card.className,
          mark: card.querySelector('.premiere-source-mark').getAttribute('aria-hidden'),
          project: card.querySelector('small').textContent,
          source: dialog.querySelector('[data-testid="interview-source"] strong')?.textContent ?? null,
        };`);
      assert.deepEqual(shown, {
        name: 'Garden interview.final',
        card: 'premiere-source-card',
        mark: 'true',
        project: 'Garden documentary',
        source: 'Garden interview.final.mov',
      });
      // The request is consumed, and the script's event is the header toast.
      await s.waitForText('.toast', 'Clip sent to Orvane.');
      assert.deepEqual(readdirSync(setup.bridge).filter((name) => name.endsWith('.source.json')), []);
    });
  } finally {
    await removeFolder(setup.home);
  }
});

/** Records every text the header toast shows, from now on. */
const WATCH_TOASTS = `
  window.__toasts = [];
  let last = null;
  const note = () => {
    const text = document.querySelector('.toast')?.textContent ?? null;
    if (text !== last && text !== null) window.__toasts.push(text);
    last = text;
  };
  // The toast is the header's sibling, a layer above every dialog.
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  note();
  return true;`;

test('a version sent to Resolve builds its timeline through script 02, and its receipt shows once', async () => {
  const setup = resolveHome();
  const folder = path.join(setup.home, 'Projects', 'Garden');
  writeStoredProject(folder, {
    name: 'Garden',
    recording: fixture.recording,
    media: { durationSeconds: 4, width: 320, height: 240, fps: 25, audioChannels: 1 },
    cues: [[0.5, 1.5, 'We started in a garage.'], [2, 3.5, 'Nobody believed it would work.']],
    cuts: [cut('late', 2, 2, 'Nobody believed it would work.'), cut('early', 1, 1, 'We started in a garage.')],
    cutPaddingSeconds: 0,
  });
  const file = path.join(folder, 'project.json');
  const origin = { clipId: 'clip-9', mediaPath: fixture.recording, name: 'Garden interview.final.mov', projectId: 'resolve-project-1', projectName: 'Garden documentary' };
  writeFileSync(file, JSON.stringify({ ...JSON.parse(readFileSync(file, 'utf8')), resolveOrigin: origin }, null, 2));
  try {
    await inSession(await openInterviewSession(fixture.display, setup), async (s) => {
      assert.deepEqual(await s.app.invoke('resolve_install'), { ok: true, value: null });
      await openFromProjectsScreen(s.app, 'Garden', folder);
      await s.app.execute(WATCH_TOASTS);
      await s.clickButton('section[data-screen="review"]', 'Send to Resolve');
      await s.waitForText('.toast', 'Ready in Resolve. Run “02 Create Orvane timeline” in Resolve.');
      const staged = readdirSync(setup.bridge).filter((name) => name.endsWith('.story.json'));
      assert.equal(staged.length, 1);
      const job = staged[0].slice(0, -'.story.json'.length);
      assert.match(job, /^[0-9a-f]{32}$/);

      const built = runHelper(setup, '02 Create Orvane timeline.lua', '{ project = { id = "resolve-project-1", name = "Garden documentary", clips = {} } }');
      const imported = built.calls.find((call) => call.method === 'ImportTimelineFromFile');
      assert.deepEqual(imported.arguments, [path.join(setup.bridge, `${job}.xml`), { timelineName: 'Garden — Story', importSourceClips: true }]);
      const xml = readFileSync(path.join(setup.bridge, `${job}.xml`), 'utf8');
      const named = pathToFileURL(fixture.recording).pathname;
      assert.ok(xml.includes(`<pathurl>file://localhost${named}</pathurl>`), xml);

      await s.waitForText('.toast', 'Timeline created in Resolve.');
      // Later polls list the same receipt; it is reported once. Each of three further polls
      // is seen by an event file it newly lists, whose message the header then shows.
      for (const poll of [1, 2, 3]) {
        const event = { message: `Poll ${poll}`, updatedAt: 4_000_000_000_000 + poll };
        writeFileSync(path.join(setup.bridge, `poll-${poll}.event.json`), JSON.stringify(event));
        await s.waitForText('.toast', `Poll ${poll}`);
      }
      const shown = await s.app.execute('return window.__toasts');
      assert.equal(shown.filter((text) => text === 'Timeline created in Resolve.').length, 1, JSON.stringify(shown));
    });
  } finally {
    await removeFolder(setup.home);
  }
});
