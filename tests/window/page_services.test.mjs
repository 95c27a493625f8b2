// The page's own services through the real window: project files written and read back
// through the native commands, and the story service reached from the page's origin.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { repositoryRoot, startDisplay, startOrvane, waitUntil } from './harness.mjs';

const { startStoryService } = await import(path.join(repositoryRoot, 'tools/story-service/server.mjs'));

// The page is built against the stand-in's fixed loopback address (scripts/lib/common.sh).
const SERVICE_PORT = 47851;

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

test('a project document saved and loaded again is unchanged byte for byte', async () => {
  const app = await startOrvane({ display });
  try {
    const manifest = `{\n  "schemaVersion": 7,\n  "name": "Café “Take” #2 — 東京",\n  "emoji": "🎬",\n  "n": 1.50\n}`;
    const srt = '1\r\n00:00:01,000 --> 00:00:02,500\r\nBonjour à tous\r\n';
    const parent = path.join(app.home, 'Projects here');
    const saved = await app.invoke('save_project', {
      parentFolder: parent,
      projectName: 'Café “Take” #2',
      manifestJson: manifest,
      srtText: srt,
    });
    assert.equal(saved.ok, true, saved.error);
    const folder = saved.value;
    assert.equal(readFileSync(path.join(folder, 'project.json'), 'utf8'), manifest);

    const loaded = await app.invoke('load_project', { path: folder });
    assert.equal(loaded.ok, true, loaded.error);
    assert.deepEqual(loaded.value, [folder, manifest, loaded.value[2]]);
    // The transcript read back is the one written.
    assert.equal(loaded.value[2], srt);
  } finally {
    await app.close();
    app.removeHome();
  }
});

test('the page reaches the story service from its own origin, preflight included', async () => {
  const service = await startStoryService({ port: SERVICE_PORT });
  const app = await startOrvane({ display });
  try {
    // At start the page asks for its credential on its own.
    const session = await waitUntil(() => service.log().find((entry) => entry.path === '/api/v1/session'), 'the page to ask the service for its credential', {
      timeout: 10000,
    });
    assert.equal(session.origin, 'orvane-app://localhost');

    // A request with a bearer header and a JSON body is preflighted by WebKit.
    const answer = await app.executeAsync(
      `const done = arguments[1];
       fetch(arguments[0] + '/api/v1/jobs/unknown-job', { headers: { authorization: 'Bearer nobody' } })
         .then(async (r) => done({ status: r.status, body: await r.text() }), (e) => done({ failed: String(e) }));`,
      [`http://127.0.0.1:${SERVICE_PORT}`],
    );
    assert.equal(answer.failed, undefined, 'the browser refused the answer (CORS)');
    assert.equal(answer.status, 401);
    assert.match(answer.body, /access/);
  } finally {
    await app.close();
    app.removeHome();
    await service.close();
  }
});
