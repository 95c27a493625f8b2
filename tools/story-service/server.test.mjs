// The stand-in speaks the contract the page relies on; these tests hold it to that.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { PAGE_ORIGIN, startStoryService, TEXTS } from './server.mjs';
import { RUNNING_STEPS } from './story.mjs';

const cues = Array.from({ length: 10 }, (_, index) => ({
  id: `cue-${index + 1}`,
  start: index * 2,
  end: index * 2 + 2,
  text: `Line ${index + 1} of the interview, said plainly.`,
}));
const newJob = (extra = {}) => ({
  clientJobId: '6f1c2d3e-4b5a-4c7d-8e9f-0a1b2c3d4e5f',
  kind: 'new',
  brief: { editDescription: 'A short story', subject: 'A short story' },
  cues,
  ...extra,
});

let service;
const folder = mkdtempSync(join(tmpdir(), 'story-service-'));
before(async () => {
  service = await startStoryService({ logFile: join(folder, 'requests.jsonl') });
});
after(async () => {
  await service.close();
  rmSync(folder, { recursive: true, force: true });
});

async function call(path, { method = 'GET', body, token, origin, raw } = {}) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  if (origin) headers.Origin = origin;
  const response = await fetch(`${service.url}/api/v1/${path}`, {
    method,
    headers,
    body: raw ?? (body === undefined ? undefined : JSON.stringify(body)),
  });
  const text = await response.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = undefined;
  }
  return { status: response.status, headers: response.headers, text, json };
}

async function session(installId = `install-${Math.random().toString(16).slice(2)}`) {
  const answer = await call('session', { method: 'POST', body: { installId } });
  assert.equal(answer.status, 200);
  return { installId, ...answer.json };
}

async function submit(token, job = newJob()) {
  const answer = await call('jobs', { method: 'POST', body: job, token });
  assert.equal(answer.status, 201, answer.text);
  return answer.json.jobId;
}

async function readUntilEnd(token, jobId, limit = 20) {
  const reads = [];
  for (let index = 0; index < limit; index += 1) {
    const answer = await call(`jobs/${encodeURIComponent(jobId)}`, { token });
    reads.push(answer.json);
    if (['failed', 'cancelled'].includes(answer.json.status) || answer.json.result) break;
  }
  return reads;
}

async function withScenario(changes, body) {
  service.setScenario(changes);
  try {
    return await body();
  } finally {
    service.setScenario({ job: 'complete', runningReads: 4, error: undefined, badGateway: [], maxBodyBytes: 2_000_000, delayMs: 0 });
  }
}

describe('CORS', () => {
  it('answers preflights for the page’s origin and loopback test origins only', async () => {
    for (const [origin, allowed] of [
      [PAGE_ORIGIN, true],
      ['http://127.0.0.1:5173', true],
      ['http://127.0.0.1.evil.test:80', false],
      ['https://evil.test', false],
    ]) {
      const response = await fetch(`${service.url}/api/v1/jobs`, {
        method: 'OPTIONS',
        headers: { Origin: origin, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization,content-type' },
      });
      assert.equal(response.status, allowed ? 204 : 403, origin);
      assert.equal(response.headers.get('access-control-allow-origin'), allowed ? origin : null, origin);
      if (allowed) assert.match(response.headers.get('access-control-allow-headers'), /Authorization/);
    }
  });

  it('marks error answers too, so the page can read their text', async () => {
    const answer = await call('jobs', { method: 'POST', body: newJob(), origin: PAGE_ORIGIN });
    assert.equal(answer.status, 401);
    assert.equal(answer.headers.get('access-control-allow-origin'), PAGE_ORIGIN);
  });
});

describe('errors', () => {
  it('answer with JSON whose text the page can show', async () => {
    const { token } = await session();
    const cases = [
      ['no token', () => call('jobs', { method: 'POST', body: newJob() }), 401, /access/],
      ['an unknown token', () => call('jobs', { method: 'POST', body: newJob(), token: 'forged' }), 401, /access/],
      ['a malformed body', () => call('jobs', { method: 'POST', raw: '{"kind":', token }), 400, /not valid JSON/],
      ['a member outside the contract', () => call('jobs', { method: 'POST', body: newJob({ projectName: 'Secret' }), token }), 400, /projectName/],
      ['a cue with an extra member', () => call('jobs', { method: 'POST', body: newJob({ cues: [{ ...cues[0], path: '/home/u/a.mov' }] }), token }), 400, /path/],
      ['an unknown job', () => call('jobs/nope', { token }), 404, /does not know/],
      ['a malformed job id', () => call('jobs/%E0%A4%A', { token }), 404, /does not know/],
      ['an unknown endpoint', () => call('files', { token }), 404, /no such endpoint/],
      ['the wrong method', () => call('jobs', { token }), 405, /method/],
    ];
    for (const [name, request, status, text] of cases) {
      const answer = await request();
      assert.equal(answer.status, status, name);
      assert.match(answer.json.error, text, name);
    }
  });

  it('refuses a body over the size limit with "large"', async () => {
    const { token } = await session();
    await withScenario({ maxBodyBytes: 200 }, async () => {
      const answer = await call('jobs', { method: 'POST', body: newJob(), token });
      assert.equal(answer.status, 413);
      assert.equal(answer.json.error, TEXTS.large);
    });
  });

  it('can answer a route with a 502 page that is not JSON', async () => {
    const { token } = await session();
    const jobId = await submit(token);
    await withScenario({ badGateway: ['status'] }, async () => {
      const answer = await call(`jobs/${jobId}`, { token });
      assert.equal(answer.status, 502);
      assert.equal(answer.json, undefined);
      assert.equal((await call('jobs', { method: 'POST', body: newJob(), token })).status, 201);
    });
  });
});

describe('story jobs', () => {
  it('run through the four named steps and end with a story quoted from the cues', async () => {
    const { token } = await session();
    const jobId = await submit(token);
    const reads = await readUntilEnd(token, jobId);
    assert.deepEqual(
      reads.slice(0, -1).map((read) => [read.status, read.error]),
      RUNNING_STEPS.map((step) => ['running', step]),
    );
    assert.ok(reads.slice(0, -1).every((read) => typeof read.progress === 'string'));
    const { status, result } = reads.at(-1);
    assert.equal(status, 'complete');
    assert.equal(result.answerFound, true);
    const position = (id) => cues.findIndex((cue) => cue.id === id);
    let lastEnd = -1;
    for (const cut of result.cuts) {
      const [from, to] = [position(cut.startCueId), position(cut.endCueId)];
      assert.ok(from >= 0 && to >= from, `${cut.startCueId}..${cut.endCueId}`);
      assert.equal(cut.quote, cues.slice(from, to + 1).map((cue) => cue.text).join(' '));
      assert.ok(cues[from].start > lastEnd, 'passages never touch');
      lastEnd = cues[to].end;
      for (const key of ['name', 'notes']) assert.equal(typeof cut[key], 'string');
      assert.equal(typeof cut.confidence, 'number');
    }
    assert.equal(result.cuts.length, 3);
  });

  it('give the same story for the same request', async () => {
    const { token } = await session();
    const first = (await readUntilEnd(token, await submit(token))).at(-1).result;
    const second = (await readUntilEnd(token, await submit(token))).at(-1).result;
    assert.deepEqual(first, second);
  });

  it('refine from the trace they gave out, and refuse a trace of another origin', async () => {
    const { token } = await session();
    const story = (await readUntilEnd(token, await submit(token))).at(-1).result;
    const refinement = { clientJobId: '7a1c2d3e-4b5a-4c7d-8e9f-0a1b2c3d4e5f', kind: 'refine', brief: {}, trace: story.editorialTrace, reason: 'Shorter' };
    const refined = (await readUntilEnd(token, await submit(token, refinement))).at(-1).result;
    assert.deepEqual(refined.cuts.map((cut) => cut.startCueId), story.cuts.slice(0, -1).map((cut) => cut.startCueId));
    assert.ok(refined.cuts.every((cut) => cut.notes === 'Refined: Shorter'));
    const forged = await call('jobs', { method: 'POST', body: { ...refinement, trace: { passages: [] } }, token });
    assert.equal(forged.status, 400);
  });

  it('follow the scenario set when they were submitted', async () => {
    const { token } = await session();
    const cases = [
      [{ job: 'fail', runningReads: 1 }, ['running', 'failed'], (end) => assert.match(end.error, /could not finish/)],
      [{ job: 'fail', runningReads: 0, error: '' }, ['failed'], (end) => assert.equal(end.error, '')],
      [{ job: 'cancel', runningReads: 0 }, ['cancelled'], (end) => assert.match(end.error, /cancelled/)],
      [{ job: 'complete-without-result', runningReads: 2 }, ['complete', 'complete', 'complete'], (end) => assert.ok(end.result)],
      [{ job: 'no-answer', runningReads: 0 }, ['complete'], (end) => assert.deepEqual([end.result.answerFound, end.result.cuts], [false, []])],
      [{ job: 'never-finish', runningReads: 1 }, Array(12).fill('running'), (end) => assert.equal(end.error, RUNNING_STEPS.at(-1))],
    ];
    for (const [scenario, statuses, check] of cases) {
      const jobId = await withScenario(scenario, () => submit(token));
      const reads = await readUntilEnd(token, jobId, 12);
      assert.deepEqual(reads.map((read) => read.status), statuses, scenario.job);
      assert.ok(reads.slice(0, -1).every((read) => read.result === undefined), scenario.job);
      check(reads.at(-1));
    }
  });

  it('record an acknowledgement, which carries no body', async () => {
    const { token } = await session();
    const jobId = await submit(token);
    assert.equal((await call(`jobs/${jobId}?action=acknowledge`, { method: 'POST', token })).status, 200);
    assert.equal(service.job(jobId).acknowledged, true);
    assert.equal((await call(`jobs/${jobId}?action=acknowledge`, { method: 'POST', body: {}, token })).status, 400);
  });

  it('belong to the install that submitted them', async () => {
    const owner = await session();
    const other = await session();
    const jobId = await submit(owner.token);
    assert.equal((await call(`jobs/${jobId}`, { token: other.token })).status, 404);
  });
});

describe('sharing choice and usage events', () => {
  const event = (index) => ({ id: `e${index}`, name: 'app_open', at: '2026-01-01T00:00:00.000Z', data: { build: 'local' } });

  it('keep the choice per install and take events only while it is on', async () => {
    const first = await session('install-sharing-1');
    assert.equal(first.analyticsConsent, false);
    assert.equal((await call('telemetry', { method: 'POST', body: { events: [event(1)] }, token: first.token })).status, 403);
    const consent = await call('analytics-consent', { method: 'POST', body: { analyticsConsent: true }, token: first.token });
    assert.deepEqual(consent.json, { analyticsConsent: true });
    assert.equal((await session('install-sharing-1')).analyticsConsent, true);
    assert.equal((await call('telemetry', { method: 'POST', body: { events: [event(2)] }, token: first.token })).status, 202);
    assert.deepEqual(service.telemetry().filter((seen) => seen.installId === 'install-sharing-1').map((seen) => seen.id), ['e2']);
  });

  it('refuse events outside the contract', async () => {
    const { token } = await session('install-sharing-2');
    await call('analytics-consent', { method: 'POST', body: { analyticsConsent: true }, token });
    for (const events of [
      Array.from({ length: 41 }, (_, index) => event(index)),
      [{ ...event(1), path: '/home/u' }],
      [{ ...event(1), at: '2026-01-01T00:00:00Z' }],
    ]) {
      assert.equal((await call('telemetry', { method: 'POST', body: { events }, token })).status, 400);
    }
    assert.equal((await call('analytics-consent', { method: 'POST', body: { analyticsConsent: 'yes' }, token })).status, 400);
  });
});

describe('request log', () => {
  it('keeps every body, in memory and in the log file, and never the token', async () => {
    const { token } = await session('install-log');
    await call('jobs', { method: 'POST', raw: 'not json', token });
    const lines = readFileSync(join(folder, 'requests.jsonl'), 'utf8').trim().split('\n').map((line) => JSON.parse(line));
    assert.deepEqual(lines, service.log());
    const mine = lines.filter((entry) => JSON.stringify(entry).includes('install-log') || entry.body?.unparsed === 'not json');
    assert.deepEqual(mine.map((entry) => [entry.method, entry.path, entry.body]), [
      ['POST', '/api/v1/session', { installId: 'install-log' }],
      ['POST', '/api/v1/jobs', { unparsed: 'not json' }],
    ]);
    assert.equal(mine[1].authorization, 'valid');
    assert.ok(!readFileSync(join(folder, 'requests.jsonl'), 'utf8').includes(token));
  });
});

describe('command line', () => {
  it('prints its address on the first line and takes scenario options', async () => {
    const log = join(folder, 'cli.jsonl');
    const child = spawn(process.execPath, [fileURLToPath(new URL('./server.mjs', import.meta.url)), '--port', '0', '--log', log, '--job', 'cancel', '--running-reads', '0'], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    try {
      const [address] = await new Promise((resolve) => createInterface({ input: child.stdout }).once('line', (line) => resolve([line])));
      assert.match(address, /^http:\/\/127\.0\.0\.1:\d+$/);
      const { token } = await (await fetch(`${address}/api/v1/session`, { method: 'POST', body: '{"installId":"install-cli"}' })).json();
      const headers = { Authorization: `Bearer ${token}` };
      const { jobId } = await (await fetch(`${address}/api/v1/jobs`, { method: 'POST', headers, body: JSON.stringify(newJob()) })).json();
      const status = await (await fetch(`${address}/api/v1/jobs/${jobId}`, { headers })).json();
      assert.equal(status.status, 'cancelled');
      const scenario = await (await fetch(`${address}/admin/scenario`, { method: 'POST', body: '{"job":"fail"}' })).json();
      assert.equal(scenario.job, 'fail');
      assert.equal((await (await fetch(`${address}/admin/log`)).json()).length, 3);
      assert.equal(readFileSync(log, 'utf8').trim().split('\n').length, 3);
    } finally {
      child.kill('SIGTERM');
    }
  });
});
