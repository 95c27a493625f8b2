import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ServiceCredential } from './credential';
import {
  acknowledgeServiceJob,
  JOB_NOT_FINISHED_TEXT,
  JOB_TIMEOUT_TEXT,
  pollServiceJob,
  submitServiceJob,
  UNREADABLE_RESULT_TEXT,
  type StoryResult,
} from './jobs';
import { SERVICE_FALLBACK_TEXT } from './request';
import { deferred, scriptFetch, type ScriptedAnswer } from './scriptedFetch';

const credential: ServiceCredential = { token: 'tok-1', analyticsConsent: false };
const result: StoryResult = {
  answerFound: true,
  title: 'Coming home',
  rationale: 'Opens on the return.',
  storyBeats: [{ beat: 'Opening' }],
  cuts: [
    { name: 'Arrival', startCueId: 'cue-1', endCueId: 'cue-2', quote: 'We came back.', confidence: 0.9, notes: '', speaker: 'A' },
  ],
  editorialTrace: { passages: ['cue-1'] },
  editorialConfidence: 0.8,
};

const running = (extra: object = {}): ScriptedAnswer => ({ body: { status: 'running', ...extra } });
const complete: ScriptedAnswer = { body: { status: 'complete', result } };

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubEnv('VITE_ORVANE_SERVICE_URL', 'http://127.0.0.1:9');
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

/** Runs a poll to its end and gives its outcome, the callbacks' log and the reads made. */
async function runPoll(answers: ScriptedAnswer[]) {
  const { calls } = scriptFetch(answers);
  const log: string[] = [];
  const outcome = pollServiceJob(
    credential,
    'job-1',
    (stage) => log.push(`stage:${stage}`),
    (progress) => log.push(`progress:${progress}`),
  ).then(
    (value) => ({ result: value }),
    (error: Error) => ({ error: error.message }),
  );
  await vi.runAllTimersAsync();
  return { outcome: await outcome, log, reads: calls.length, calls };
}

describe('pollServiceJob', () => {
  it.each([
    { name: 'complete on the first read', answers: [complete], outcome: { result }, log: [], reads: 1 },
    {
      name: 'a running error naming Assembling reports "assemble"',
      answers: [running({ error: 'Assembling Version 1' }), complete],
      outcome: { result },
      log: ['stage:assemble'],
      reads: 2,
    },
    {
      name: 'Mapping is found before Reviewing wherever they stand',
      answers: [running({ error: 'Reviewing what Mapping found' }), complete],
      outcome: { result },
      log: ['stage:map'],
      reads: 2,
    },
    {
      name: 'stage words match by exact case only',
      answers: [running({ error: 'mapping the story' }), complete],
      outcome: { result },
      log: [],
      reads: 2,
    },
    {
      name: 'one read reports progress before its stage',
      answers: [running({ progress: '40%', error: 'Choosing passages' }), complete],
      outcome: { result },
      log: ['progress:40%', 'stage:passages'],
      reads: 2,
    },
    {
      name: 'progress is handed on as text only',
      answers: [running({ progress: 55 }), running({ progress: { step: 2 } }), running({ progress: '' }), complete],
      outcome: { result },
      log: ['progress:55'],
      reads: 4,
    },
    {
      name: 'complete without a result counts as still running',
      answers: [{ body: { status: 'complete' } }, { body: { status: 'complete', result: null } }, complete],
      outcome: { result },
      log: [],
      reads: 3,
    },
    {
      name: 'a failed job with an empty error',
      answers: [running(), { body: { status: 'failed', error: '' } }],
      outcome: { error: JOB_NOT_FINISHED_TEXT },
      log: [],
      reads: 2,
    },
    {
      name: 'a failed job without an error member',
      answers: [{ body: { status: 'failed' } }],
      outcome: { error: JOB_NOT_FINISHED_TEXT },
      log: [],
      reads: 1,
    },
    {
      name: 'a cancelled job with its own error',
      answers: [{ body: { status: 'cancelled', error: 'Cancelled by the service.' } }],
      outcome: { error: 'Cancelled by the service.' },
      log: [],
      reads: 1,
    },
    {
      name: 'an HTTP error on the first read ends the poll at once',
      answers: [{ status: 503, body: { error: 'The story service is down for maintenance.' } }, complete],
      outcome: { error: 'The story service is down for maintenance.' },
      log: [],
      reads: 1,
    },
    {
      name: 'a status answer without a text status',
      answers: [{ body: 'not json' }, complete],
      outcome: { error: SERVICE_FALLBACK_TEXT },
      log: [],
      reads: 1,
    },
    {
      name: 'a result of the wrong shape',
      answers: [{ body: { status: 'complete', result: { ...result, cuts: [{ name: 'x', startCueId: 1 }] } } }],
      outcome: { error: UNREADABLE_RESULT_TEXT },
      log: [],
      reads: 1,
    },
    {
      name: 'a job that never ends runs out after the 180th read',
      answers: [running({ error: 'Reviewing the story' })],
      outcome: { error: JOB_TIMEOUT_TEXT },
      log: Array<string>(180).fill('stage:review'),
      reads: 180,
    },
  ])('$name', async ({ answers, outcome, log, reads }) => {
    const run = await runPoll(answers);
    expect(run.outcome).toEqual(outcome);
    expect(run.log).toEqual(log);
    expect(run.reads).toBe(reads);
  });

  it('reads the status one second after the start and one second after each answer', async () => {
    const firstAnswer = deferred();
    const { calls } = scriptFetch([{ ...running(), hold: firstAnswer.promise }, complete]);
    const poll = pollServiceJob(credential, 'job/1');
    await vi.advanceTimersByTimeAsync(999);
    expect(calls).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.map((call) => `${call.method} ${call.url}`)).toEqual(['GET http://127.0.0.1:9/api/v1/jobs/job%2F1']);
    await vi.advanceTimersByTimeAsync(5000);
    expect(calls).toHaveLength(1);
    firstAnswer.resolve();
    await vi.advanceTimersByTimeAsync(999);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await expect(poll).resolves.toEqual(result);
    expect(calls[1]?.headers.Authorization).toBe('Bearer tok-1');
  });

  it('makes no 181st read and does not acknowledge anything itself', async () => {
    const run = await runPoll([running()]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(run.calls).toHaveLength(180);
    expect(run.calls.every((call) => call.method === 'GET')).toBe(true);
  });
});

describe('submitServiceJob', () => {
  it('sends only the contract’s members, in order', async () => {
    const { calls } = scriptFetch((call) => (call.method === 'POST' ? { body: { jobId: 'j1' } } : complete));
    const cues = [{ id: 'cue-1', start: 0, end: 1.5, text: 'Hello.', words: [1], sourcePath: '/home/u/a.mov' }];
    const brief = { editDescription: 'A story', subject: 'A story' };
    const newStory = submitServiceJob(credential, { clientJobId: 'c1', kind: 'new', brief, cues });
    await vi.runAllTimersAsync();
    await newStory;
    const refine = submitServiceJob(credential, { clientJobId: 'c2', kind: 'refine', brief, trace: { t: [1] }, reason: 'Shorter' });
    await vi.runAllTimersAsync();
    await refine;
    const posts = calls.filter((call) => call.method === 'POST');
    expect(posts.map((call) => call.body)).toEqual([
      '{"clientJobId":"c1","kind":"new","brief":{"editDescription":"A story","subject":"A story"},"cues":[{"id":"cue-1","start":0,"end":1.5,"text":"Hello."}]}',
      '{"clientJobId":"c2","kind":"refine","brief":{"editDescription":"A story","subject":"A story"},"trace":{"t":[1]},"reason":"Shorter"}',
    ]);
    expect(posts[0]?.url).toBe('http://127.0.0.1:9/api/v1/jobs');
  });

  it('waits for onJobId before the first status read', async () => {
    const stored = deferred();
    const { calls } = scriptFetch([{ body: { jobId: 'j 1' } }, complete]);
    const seen: string[] = [];
    const job = submitServiceJob(
      credential,
      { clientJobId: 'c1', kind: 'new', brief: {}, cues: [] },
      undefined,
      async (jobId) => {
        seen.push(jobId);
        await stored.promise;
      },
    );
    await vi.advanceTimersByTimeAsync(3000);
    expect(seen).toEqual(['j 1']);
    expect(calls).toHaveLength(1);
    stored.resolve();
    await vi.advanceTimersByTimeAsync(1000);
    await expect(job).resolves.toEqual(result);
    expect(calls[1]?.url).toBe('http://127.0.0.1:9/api/v1/jobs/j%201');
  });

  it.each([
    ['a 2xx answer that is not JSON', { body: 'accepted' }],
    ['an answer without a text jobId', { body: { jobId: 17 } }],
  ])('%s fails without polling', async (_name, answer) => {
    const { calls } = scriptFetch([answer, complete]);
    const job = submitServiceJob(credential, { clientJobId: 'c1', kind: 'new', brief: {}, cues: [] }).catch(
      (error: Error) => error.message,
    );
    await vi.runAllTimersAsync();
    expect(await job).toBe(SERVICE_FALLBACK_TEXT);
    expect(calls).toHaveLength(1);
  });
});

describe('acknowledgeServiceJob', () => {
  it('posts without a body and swallows a failure', async () => {
    const { calls } = scriptFetch([{ networkError: 'Load failed' }]);
    acknowledgeServiceJob(credential, 'a/b');
    await vi.runAllTimersAsync();
    expect(calls).toEqual([
      {
        url: 'http://127.0.0.1:9/api/v1/jobs/a%2Fb?action=acknowledge',
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: 'Bearer tok-1' },
        body: undefined,
      },
    ]);
  });
});
