// Story jobs on the hosted service: submitting a new story or a refinement, polling the
// job until it ends, and acknowledging its result once the caller has stored it.
import { readOrThrow, valid, type Validator } from '../core';
import type { Cut } from '../model';
import { jobEndpoint, serviceRequest, SERVICE_FALLBACK_TEXT, textMember } from './request';
import type { ServiceCredential } from './serviceCredential';

/** A transcript line as the service receives it (seconds). */
export interface ServiceCue {
  id: string;
  start: number;
  end: number;
  text: string;
}

export type ServiceJobRequest =
  | { clientJobId: string; kind: 'new'; brief: object; cues: readonly ServiceCue[] }
  | { clientJobId: string; kind: 'refine'; brief: object; trace: unknown; reason: string };

export interface ServiceJobStatus {
  status: string;
  progress?: unknown;
  error?: unknown;
  result?: unknown;
}

/** The members of a `Cut` that a result's passage must have: all but its `id` and the timing. */
type ResultCutMembers = Pick<Cut, 'name' | 'startCueId' | 'endCueId' | 'quote' | 'confidence' | 'notes'>;

/** One passage of a result: a `Cut` without its `id`; every member the service sent is kept. */
export type StoryResultCut = ResultCutMembers & { [member: string]: unknown };

export interface StoryResult {
  answerFound: boolean;
  title: string;
  rationale: string;
  storyBeats: unknown[];
  cuts: StoryResultCut[];
  editorialTrace: unknown;
  editorialConfidence: unknown;
  [member: string]: unknown;
}

export type JobStage = 'map' | 'passages' | 'assemble' | 'review';

export const JOB_NOT_FINISHED_TEXT = 'The editorial request did not finish.';
export const JOB_TIMEOUT_TEXT =
  'This request is taking longer than expected. Reopen the project to recover its result before trying again.';
export const UNREADABLE_RESULT_TEXT = 'The story service sent a story that Orvane could not read.';

export const MAX_STATUS_READS = 180;
export const STATUS_READ_INTERVAL_MS = 1000;

// Checked in this order: the first word found in a running job's `error` names its stage.
const STAGE_WORDS: ReadonlyArray<readonly [string, JobStage]> = [
  ['Mapping', 'map'],
  ['Choosing', 'passages'],
  ['Assembling', 'assemble'],
  ['Reviewing', 'review'],
];

export function jobStageOf(text: string): JobStage | undefined {
  for (const [word, stage] of STAGE_WORDS) if (text.includes(word)) return stage;
  return undefined;
}

/**
 * The body of a submission with the contract's members in the contract's order, and
 * nothing else: whatever else the caller's records hold stays on the machine.
 */
export function jobRequestBody(request: ServiceJobRequest): string {
  if (request.kind === 'new') {
    return JSON.stringify({
      clientJobId: request.clientJobId,
      kind: request.kind,
      brief: request.brief,
      cues: request.cues.map(({ id, start, end, text }) => ({ id, start, end, text })),
    });
  }
  return JSON.stringify({
    clientJobId: request.clientJobId,
    kind: request.kind,
    brief: request.brief,
    trace: request.trace,
    reason: request.reason,
  });
}

/** GET "jobs/<id>"; an answer without a text `status` fails with the fallback sentence. */
export async function fetchServiceJob(credential: ServiceCredential, jobId: string): Promise<ServiceJobStatus> {
  const answer = await serviceRequest(jobEndpoint(jobId), {}, credential.token);
  return readOrThrow(JOB_STATUS, answer, SERVICE_FALLBACK_TEXT);
}

/**
 * POST `jobs`, hand the job id to `onJobId` (awaited, so the caller can store it before
 * the first read), then poll the job to its end.
 */
export async function submitServiceJob(
  credential: ServiceCredential,
  request: ServiceJobRequest,
  onStage?: (stage: JobStage) => void,
  onJobId?: (jobId: string) => void | Promise<void>,
  onProgress?: (progress: string) => void,
): Promise<StoryResult> {
  const answer = await serviceRequest('jobs', { method: 'POST', body: jobRequestBody(request) }, credential.token);
  const jobId = textMember(answer, 'jobId');
  if (jobId === undefined) throw new Error(SERVICE_FALLBACK_TEXT);
  await onJobId?.(jobId);
  return pollServiceJob(credential, jobId, onStage, onProgress);
}

/**
 * Reads the job's status once a second, at most 180 times, until it is complete with a
 * result, failed or cancelled. Each wait starts after the previous answer. The result is
 * not acknowledged here: the caller acknowledges it once it has been stored.
 */
export async function pollServiceJob(
  credential: ServiceCredential,
  jobId: string,
  onStage?: (stage: JobStage) => void,
  onProgress?: (progress: string) => void,
): Promise<StoryResult> {
  for (let read = 0; read < MAX_STATUS_READS; read += 1) {
    await wait(STATUS_READ_INTERVAL_MS);
    const job = await fetchServiceJob(credential, jobId);
    const progress = progressText(job.progress);
    if (progress !== undefined) onProgress?.(progress);
    if (typeof job.error === 'string') {
      const stage = jobStageOf(job.error);
      if (stage !== undefined) onStage?.(stage);
    }
    if (job.status === 'complete' && job.result !== undefined && job.result !== null) {
      return readStoryResult(job.result);
    }
    if (job.status === 'failed' || job.status === 'cancelled') {
      throw new Error(textMember(job, 'error') ?? JOB_NOT_FINISHED_TEXT);
    }
  }
  throw new Error(JOB_TIMEOUT_TEXT);
}

/**
 * POST "jobs/<id>?action=acknowledge" without a body. Not awaited by anyone and never
 * fails: the service keeps an unacknowledged result, which a later start can recover.
 */
export function acknowledgeServiceJob(credential: ServiceCredential, jobId: string): void {
  serviceRequest(`${jobEndpoint(jobId)}?action=acknowledge`, { method: 'POST' }, credential.token).catch(() => undefined);
}

/** `progress` as the text to show: text as it comes, a number as its digits, nothing else. */
function progressText(progress: unknown): string | undefined {
  if (typeof progress === 'string') return progress === '' ? undefined : progress;
  if (typeof progress === 'number' && Number.isFinite(progress)) return String(progress);
  return undefined;
}

const JOB_STATUS: Validator<ServiceJobStatus> = valid.object({ status: valid.string });

const RESULT_CUT: Validator<ResultCutMembers> = valid.object({
  name: valid.string,
  startCueId: valid.string,
  endCueId: valid.string,
  quote: valid.string,
  confidence: valid.number,
  notes: valid.string,
});

const STORY_RESULT: Validator<StoryResult> = valid.object({
  answerFound: valid.boolean,
  title: valid.string,
  rationale: valid.string,
  storyBeats: valid.arrayOf(valid.anything),
  cuts: valid.arrayOf(RESULT_CUT),
  editorialTrace: valid.anything,
  editorialConfidence: valid.anything,
});

/** Checks the shape of a result before anything stores or shows it. */
export function readStoryResult(value: unknown): StoryResult {
  return readOrThrow(STORY_RESULT, value, UNREADABLE_RESULT_TEXT);
}

function wait(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
