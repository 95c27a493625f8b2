// A desktop session that ends tells its applications first (the session manager's
// QueryEndSession, then EndSession; the tests' display has a stand-in manager): a line typed
// just before is on disk when the end is announced, before the session's end can take
// Orvane with it; the page's own saves go on afterwards; and the end itself ends Orvane.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { attachOrvane, buildDir, launchForAutomation, recordingFixture, sleep, waitUntil, withApplicationOutput } from './harness.mjs';
import { interviewHome, MODEL_FILE, removeFolder } from './interview_support.mjs';
import { openThroughDrawer, writeProject } from './review_support.mjs';
import { typeInto } from './recorded_app.mjs';

const fixture = recordingFixture('orvane-session-end-fixtures-', 'Harbour interview.mp4', 6);

/** The stand-in session manager on the display's bus; `said` is what it printed so far. */
async function startSessionManager(display) {
  const child = spawn(path.join(buildDir, 'tests', 'window', 'orvane_session_manager'), [], {
    env: { ...process.env, ...display.environment },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const manager = { said: '', tell: (line) => child.stdin.write(`${line}\n`), stop: () => child.stdin.end() };
  child.stdout.on('data', (chunk) => (manager.said += chunk));
  await waitUntil(() => manager.said.includes('ready\n'), 'the session manager to own its name', { timeout: 5000, interval: 20 });
  return manager;
}

test('a line typed 0.2 s before the session announces its end is on disk at the announcement, and the end ends Orvane', async () => {
  const manager = await startSessionManager(fixture.display);
  const setup = interviewHome({
    catalogue: { id: 'large-v3-turbo', fileName: MODEL_FILE, bytes: Buffer.alloc(1), address: 'http://127.0.0.1:9/' },
    prefix: 'orvane-session-end-',
  });
  const projectFile = writeProject(path.join(setup.home, 'Harbour project'), { recording: fixture.recording, plans: [], cueCount: 6 });
  const stored = () => JSON.parse(readFileSync(projectFile, 'utf8'));
  const launched = await launchForAutomation({ display: fixture.display, home: setup.home, env: setup.env });
  let app;
  try {
    await waitUntil(() => manager.said.includes('registered com.velquist\n'), 'Orvane to register with the session', 15000);
    app = await attachOrvane({ display: fixture.display, home: setup.home, inspector: launched.inspector });
    await openThroughDrawer(app, setup.dialogScript, projectFile, 'vision');
    await typeInto(app, '.vision-text', 'Open on the tide.', { clear: true });
    // The premise: the announcement comes right after the last key, before any pause could save.
    await sleep(200);
    manager.tell('query-end');
    await waitUntil(() => manager.said.includes('com.velquist answered true\n'), 'Orvane to answer the announcement', { timeout: 5000, interval: 20 });
    assert.equal(stored().directorVision, 'Open on the tide.');

    // The session's end may still be called off: the page saves over what Orvane wrote for it.
    await typeInto(app, '.vision-text', ' Then the pier.');
    await waitUntil(() => stored().directorVision === 'Open on the tide. Then the pier.', 'the page’s own save after the announcement');

    manager.tell('end');
    assert.deepEqual(await launched.exited, { code: 0, signal: null });
  } catch (error) {
    error.message += `\n--- session manager ---\n${manager.said}`;
    throw withApplicationOutput(error, launched.output());
  } finally {
    await app?.close();
    await launched.stop();
    manager.stop();
    await removeFolder(setup.home);
  }
});
