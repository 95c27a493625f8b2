// The service client in Chromium against the story-service stand-in: real fetches from
// the page's origin to the service's (CORS with preflights), a story job from submission
// to its acknowledged result, the sharing checkbox, and a check of every body the page
// sent against the contract's members.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { startStoryService } from '../../tools/story-service/server.mjs';
import { launchBrowser, repositoryRoot, servePage } from './harness.mjs';

const pageRoot = path.join(repositoryRoot, 'ui/page');
const systemInfo = { macosVersion: 'Debian GNU/Linux 12 (bookworm)', chip: 'Test CPU', memoryGb: 16 };

// Records as the page holds them carry more than the service may see.
const privateTexts = ['Secret Interview', '/home/editor/Secret Interview.mov', 'speaker-notes'];
const cues = Array.from({ length: 9 }, (_, index) => ({
  id: `cue-${index + 1}`,
  start: index * 3,
  end: index * 3 + 2.5,
  text: `Line ${index + 1}: we built the boat by hand.`,
  sourcePath: privateTexts[1],
  projectName: privateTexts[0],
  notes: privateTexts[2],
}));

const fakeShell = `window.__ORVANE_SHELL__ = Object.freeze({
  invoke(command) {
    return command === 'system_info' ? Promise.resolve(${JSON.stringify(systemInfo)}) : Promise.reject('Command ' + command + ' not found');
  },
  listen() { return Promise.resolve(() => {}); },
});`;

let service;
let site;
let browser;
let page;
const scratch = mkdtempSync(path.join(tmpdir(), 'orvane-service-e2e-'));

before(async () => {
  service = await startStoryService({ runningReads: 4 });
  const { build } = await import(pathToFileURL(path.join(pageRoot, 'node_modules/vite/dist/node/index.js')).href);
  // A trailing slash as a build might be given one: requests must still read "/api/v1/".
  process.env.VITE_ORVANE_SERVICE_URL = `${service.url}/`;
  process.env.VITE_ORVANE_BUILD_LABEL = 'e2e';
  const outDir = path.join(scratch, 'dist');
  await build({
    root: pageRoot,
    configFile: path.join(pageRoot, 'vite.config.ts'),
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true, rollupOptions: { input: path.join(pageRoot, 'src/service/probe/index.html') } },
  });
  site = await servePage(outDir);
  browser = await launchBrowser();
  page = browser.context.pages()[0] ?? (await browser.context.newPage());
  await page.addInitScript(fakeShell);
  await openProbe();
});

after(async () => {
  await browser?.close();
  await site?.close();
  await service?.close();
  rmSync(scratch, { recursive: true, force: true });
});

async function openProbe() {
  await page.goto(`${site.url}src/service/probe/index.html`);
  await page.getByTestId('session').filter({ hasText: 'ready' }).waitFor();
}

const sharingBox = () => page.getByRole('checkbox', { name: 'Share usage and performance data' });
const requests = () => service.log().filter((entry) => entry.method !== 'OPTIONS');

test('a story job runs from submission to its acknowledged result', async () => {
  const run = await page.evaluate(
    (request) => window.__serviceProbe.submit(request),
    {
      clientJobId: '0b7f6f0e-5d3c-4c2a-9e1b-2a3b4c5d6e7f',
      kind: 'new',
      brief: { editDescription: 'How the boat was built', subject: 'How the boat was built', targetDurationMinutes: 3 },
      cues,
    },
  );
  assert.deepEqual(run.stages, ['map', 'passages', 'assemble', 'review']);
  assert.equal(run.progress.length, 4);
  assert.equal(run.result.answerFound, true);
  const ids = cues.map((cue) => cue.id);
  for (const cut of run.result.cuts) {
    assert.ok(ids.indexOf(cut.startCueId) >= 0 && ids.indexOf(cut.endCueId) >= ids.indexOf(cut.startCueId));
    assert.ok(cut.quote.startsWith(cues[ids.indexOf(cut.startCueId)].text));
  }
  // The acknowledgement is sent without waiting for it.
  await waitFor(() => service.job(run.jobId)?.acknowledged === true);
  assert.equal(service.job(run.jobId).reads, 5);
});

test('the sharing checkbox tells the service, and the choice holds at the next start', async () => {
  assert.equal(await sharingBox().isChecked(), false);
  await sharingBox().click();
  await waitFor(async () => (await sharingBox().isChecked()) === true);
  await page.evaluate(() => window.__serviceProbe.record('export_started', { exportKind: 'csv', passageCount: 3 }));
  await waitFor(() => service.telemetry().some((event) => event.name === 'export_started'));
  // The page removes what it sent once the service's answer is in, a moment after the
  // service has logged the events.
  await waitFor(async () => (await page.evaluate(() => window.__serviceProbe.queue())).length === 0);

  await openProbe();
  assert.equal(await sharingBox().isChecked(), true);
  await waitFor(() => service.telemetry().some((event) => event.name === 'app_open'));
  assert.deepEqual(service.telemetry().find((event) => event.name === 'app_open').data, { build: 'e2e', ...systemInfo });
  const installIds = requests().filter((entry) => entry.path === '/api/v1/session').map((entry) => entry.body.installId);
  assert.equal(installIds.length, 2);
  assert.equal(installIds[0], installIds[1]);

  await sharingBox().click();
  await waitFor(async () => (await sharingBox().isChecked()) === false);
  await page.evaluate(() => window.__serviceProbe.record('export_started', { exportKind: 'csv', passageCount: 1 }));
  assert.equal(await page.evaluate(() => localStorage.getItem('ov-demo-telemetry-v1')), null);
  assert.equal(service.telemetry().filter((event) => event.name === 'export_started').length, 1);
});

test('a failed change of the sharing choice leaves the box and reports the error', async () => {
  service.setScenario({ badGateway: ['consent'] });
  try {
    await sharingBox().click();
    await page.getByTestId('toast').filter({ hasText: 'The story service did not answer as expected.' }).waitFor();
    assert.equal(await sharingBox().isChecked(), false);
  } finally {
    service.setScenario({ badGateway: [] });
  }
});

test('every request carries only the contract’s members, from the page’s origin', () => {
  const members = {
    'POST /api/v1/session': [['installId']],
    'POST /api/v1/jobs': [['clientJobId', 'kind', 'brief', 'cues']],
    'POST /api/v1/analytics-consent': [['analyticsConsent']],
    'POST /api/v1/telemetry': [['events']],
  };
  const log = service.log();
  for (const entry of log) {
    assert.equal(entry.origin, site.url.replace(/\/$/, ''), entry.path);
    if (entry.method === 'OPTIONS') continue;
    const route = `${entry.method} ${entry.path.replace(/\/jobs\/[^/?]+(\?action=acknowledge)?$/, (_, ack) => (ack ? '/jobs/<id>?ack' : '/jobs/<id>'))}`;
    if (route === 'GET /api/v1/jobs/<id>' || route === 'POST /api/v1/jobs/<id>?ack') {
      assert.equal(entry.body, null, route);
      continue;
    }
    assert.ok(route in members, route);
    assert.deepEqual([Object.keys(entry.body)], members[route], route);
    if (route === 'POST /api/v1/jobs') {
      for (const cue of entry.body.cues) assert.deepEqual(Object.keys(cue), ['id', 'start', 'end', 'text']);
    }
    if (route === 'POST /api/v1/telemetry') {
      for (const event of entry.body.events) assert.deepEqual(Object.keys(event), ['id', 'name', 'at', 'data']);
    }
  }
  const sent = JSON.stringify(log);
  for (const text of privateTexts) assert.ok(!sent.includes(text), text);
  // The bearer header and JSON body make every call cross-origin with a preflight.
  assert.ok(log.some((entry) => entry.method === 'OPTIONS' && entry.path === '/api/v1/jobs'));
});

async function waitFor(condition, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error('condition not met in time');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
