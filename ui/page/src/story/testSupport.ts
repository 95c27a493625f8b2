// Test support for story work: a scripted story service behind `fetch` (submissions, job
// status reads, acknowledgements, usage events), with jobs that run for a set number of
// reads and then end as the test says, or wait until the test lets them go on.
import { vi } from 'vitest';
import type { StoryResult } from '../service';

export type JobEnd =
  | { status: 'complete'; result: StoryResult }
  | { status: 'failed' | 'cancelled'; error?: string }
  /** Runs for ever: the page's poll runs out of reads. */
  | { status: 'never' };

export interface JobScript {
  /** Status reads spent running before the job ends; each names a step in `error`. */
  runningReads?: number;
  end: JobEnd;
  /** While set, the submission is not answered (the service has not accepted the job yet). */
  holdSubmission?: Promise<void>;
  /** While set, reads after the running ones keep answering "running". */
  holdEnd?: Promise<void>;
}

export interface Submission {
  jobId: string;
  body: Record<string, unknown>;
}

const RUNNING_STEPS = ['Mapping the interview', 'Choosing passages', 'Assembling Version 1', 'Reviewing the story'];

/** The service; `next(script)` says how the next submitted job runs (the last one repeats). */
export function fakeStoryService() {
  const scripts: JobScript[] = [];
  const submissions: Submission[] = [];
  const reads = new Map<string, number>();
  const acknowledged: string[] = [];
  const usage: { name: string; data: Record<string, unknown> }[] = [];
  const jobs = new Map<string, { script: JobScript; released: boolean }>();
  let lastScript: JobScript | undefined;

  const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status });

  vi.stubGlobal('fetch', async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = new URL(String(input));
    const path = url.pathname.replace(/^.*\/api\/v1\//, '');
    const body = typeof init.body === 'string' ? (JSON.parse(init.body) as Record<string, unknown>) : {};
    if (path === 'telemetry') {
      usage.push(...(body.events as { name: string; data: Record<string, unknown> }[]));
      return json(202, {});
    }
    if (path === 'jobs') {
      const script = scripts.shift() ?? lastScript;
      if (!script) return json(500, { error: 'No job was scripted.' });
      lastScript = script;
      if (script.holdSubmission) await script.holdSubmission;
      const jobId = `job-${submissions.length + 1}`;
      submissions.push({ jobId, body });
      const job = { script, released: !script.holdEnd };
      void script.holdEnd?.then(() => (job.released = true));
      jobs.set(jobId, job);
      return json(201, { jobId });
    }
    const jobId = decodeURIComponent(path.slice('jobs/'.length));
    const job = jobs.get(jobId);
    if (!job) return json(404, { error: 'The story service does not know this job.' });
    if (url.searchParams.get('action') === 'acknowledge') {
      acknowledged.push(jobId);
      return json(200, { jobId, acknowledged: true });
    }
    const read = (reads.get(jobId) ?? 0) + 1;
    reads.set(jobId, read);
    const runningReads = job.script.runningReads ?? 2;
    const { end } = job.script;
    if (read <= runningReads || !job.released || end.status === 'never') {
      const step = RUNNING_STEPS[Math.min(RUNNING_STEPS.length - 1, read - 1)];
      return json(200, { status: 'running', error: step, progress: `${Math.min(99, read * 10)}%` });
    }
    if (end.status === 'complete') return json(200, { status: 'complete', result: end.result });
    return json(200, { status: end.status, ...(end.error === undefined ? {} : { error: end.error }) });
  });

  return {
    next(script: JobScript) {
      scripts.push(script);
    },
    /** A job the service accepted before this page started (a request made before a restart). */
    accepted(jobId: string, script: JobScript) {
      const job = { script, released: !script.holdEnd };
      void script.holdEnd?.then(() => (job.released = true));
      jobs.set(jobId, job);
    },
    submissions,
    /** Status reads made, per job id. */
    reads,
    acknowledged,
    usage,
    usageOf: (name: string) => usage.filter((event) => event.name === name).map((event) => event.data),
  };
}

/** A result whose passages are the given cue spans, in order. */
export function storyResult(spans: [string, string, string][], overrides: Partial<StoryResult> = {}): StoryResult {
  return {
    answerFound: true,
    title: 'Coming home',
    rationale: 'Opens on the return.',
    storyBeats: [{ beat: 'Opening' }],
    cuts: spans.map(([startCueId, endCueId, quote], index) => ({
      name: `Passage ${index + 1}`,
      startCueId,
      endCueId,
      quote,
      confidence: 0.9,
      notes: '',
    })),
    editorialTrace: { passages: spans.map(([start]) => start) },
    editorialConfidence: { overall: 0.8 },
    ...overrides,
  };
}

/** A promise the test resolves when it wants the job to go on. */
export function gate(): { promise: Promise<void>; open: () => void } {
  let open = () => {};
  const promise = new Promise<void>((resolve) => {
    open = resolve;
  });
  return { promise, open };
}
