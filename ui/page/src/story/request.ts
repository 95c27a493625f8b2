// Story requests: "Get to work" sends the transcript and the brief to the story service
// as a new job, recorded in the project so that it survives closing the project; opening
// a project whose job was already accepted takes the job up again. Each request saves
// into the project that started it, whatever is open when it ends.
import { perPage, showToast, type PageContext } from '../core';
import { isCompleteVersion, parseSrtCues, type ProjectDocument, type StoryRequest } from '../model';
import { defaultBrief, saveProject, type OpenProjectHooks, type WorkOwner } from '../project';
import { errorText } from '../shell';
import {
  acknowledgeServiceJob,
  heldServiceCredential,
  JOB_TIMEOUT_TEXT,
  pollServiceJob,
  recordUsage,
  serviceCredentialProblem,
  startServiceSession,
  storyFailureReason,
  submitServiceJob,
} from '../service';
import {
  beginStoryWork,
  isStillOpen,
  setWorkStage,
  setWorkStatus,
  startWorkClock,
  STARTING_STAGE,
  workOwner,
} from '../storyWork';
import { isTranscribing } from '../transcription';
import { applyStoryResult, saveOwnWork, withOwnRequest } from './result';
import {
  CHECKING_REQUEST_STATUS,
  NO_TRANSCRIPT_TEXT,
  NO_VISION_TEXT,
  STAGE_LABELS,
  STORY_FAILURE_SENTENCE,
  TRANSCRIBING_TEXT,
} from './texts';

// The service jobs this page polls. A project reopened while its job is polled takes the
// running poll's result instead of starting a second poll of the same job.
const polled = perPage(() => new Set<string>());

/** Records the request as failed in its project and shows it there. */
async function recordFailure(
  context: PageContext,
  owner: WorkOwner,
  request: Pick<StoryRequest, 'clientJobId' | 'startedAt' | 'serverJobId'>,
  error: unknown,
): Promise<void> {
  const failed: StoryRequest = {
    clientJobId: request.clientJobId,
    status: 'failed',
    startedAt: request.startedAt,
    ...(request.serverJobId === undefined ? {} : { serverJobId: request.serverJobId }),
    safeMessage: STORY_FAILURE_SENTENCE,
    detail: errorText(error),
  };
  try {
    await saveOwnWork(context, owner, (document) => withOwnRequest(document, request.clientJobId, failed));
  } catch {
    // The save's own error is in the toast; the failure sentence follows it.
  }
  if (isStillOpen(context, owner)) {
    context.store.update({ screen: 'vision' });
    showToast(context, STORY_FAILURE_SENTENCE);
  }
}

/**
 * "Get to work" and "Try again": a new story job from the open project's transcript and
 * the Director's Vision. Resolves once the request has ended and its outcome is saved.
 */
export async function startStory(context: PageContext): Promise<void> {
  const state = context.store.get();
  const open = state.project;
  const vision = state.visionText;
  if (!open || vision.trim() === '') {
    showToast(context, NO_VISION_TEXT);
    return;
  }
  const cues = parseSrtCues(open.srtText);
  const transcribing = isTranscribing(context);
  if (cues.length === 0 || transcribing) {
    showToast(context, transcribing ? TRANSCRIBING_TEXT : NO_TRANSCRIPT_TEXT);
    return;
  }
  const credential = heldServiceCredential(context);
  if (!credential) {
    showToast(context, serviceCredentialProblem(context));
    return;
  }

  const clientJobId = context.fresh.uuid();
  const startedAt = context.fresh.now();
  const startedMs = Date.now();
  const brief = { ...defaultBrief(), editDescription: vision, subject: vision, targetDurationMinutes: state.targetDurationMinutes };
  const pending: StoryRequest = { clientJobId, status: 'pending', startedAt };
  const document: ProjectDocument = { ...open.document, directorVision: vision, brief, storyRequest: pending };
  const versionsBefore = open.document.plans.filter(isCompleteVersion).length;

  const endWork = beginStoryWork(context, 'story-request');
  startWorkClock(context);
  setWorkStage(context, STARTING_STAGE);
  context.store.update({ project: { ...open, document }, screen: 'vision' });
  const owner = workOwner(open);
  let serverJobId: string | undefined;
  try {
    await saveProject(context, document, open.srtText);
    // A project saved for the first time has its folder only now.
    if (owner.folder === '') owner.folder = context.store.get().project?.folder ?? '';
    const result = await submitServiceJob(
      credential,
      { clientJobId, kind: 'new', brief, cues },
      (stage) => setWorkStage(context, STAGE_LABELS[stage]),
      async (jobId) => {
        serverJobId = jobId;
        polled(context.store).add(jobId);
        await saveOwnWork(context, owner, (stored) => withOwnRequest(stored, clientJobId, { ...pending, serverJobId: jobId }));
      },
      (progress) => setWorkStage(context, progress),
    );
    const version = await applyStoryResult(context, result, document, owner.folder, open.srtText, clientJobId, startedAt);
    acknowledgeServiceJob(credential, serverJobId!);
    recordUsage(context, 'story_finished', {
      durationMs: Date.now() - startedMs,
      passageCount: version.cuts.length,
      versionCount: versionsBefore + 1,
    });
  } catch (error) {
    await recordFailure(context, owner, { clientJobId, startedAt, serverJobId }, error);
    recordUsage(context, 'story_failed', { durationMs: Date.now() - startedMs, reason: storyFailureReason(error) });
  } finally {
    if (serverJobId !== undefined) polled(context.store).delete(serverJobId);
    endWork();
  }
}

/**
 * Whether an opened project's request is taken up again: a pending one the service has
 * accepted, or one whose poll ran out of reads, whose failure told the user to reopen the
 * project to recover the result.
 */
function isResumable(request: StoryRequest | undefined): request is StoryRequest & { serverJobId: string } {
  if (!request?.serverJobId) return false;
  return request.status === 'pending' || request.detail === JOB_TIMEOUT_TEXT;
}

/**
 * Takes up the job of a project that was just opened: polls it afresh and applies its
 * result, or records its failure, in that project. Nothing happens for a request the
 * service never answered, without a credential, or for a job already polled.
 */
export async function resumeStoryRequest(
  context: PageContext,
  document: ProjectDocument,
  folder: string,
  srtText: string,
): Promise<void> {
  const request = document.storyRequest;
  if (!isResumable(request)) return;
  const jobId = request.serverJobId;
  if (polled(context.store).has(jobId)) return;
  const credential = heldServiceCredential(context) ?? (await startServiceSession(context));
  if (!credential || polled(context.store).has(jobId)) return;

  polled(context.store).add(jobId);
  const endWork = beginStoryWork(context, 'story-request');
  setWorkStatus(context, CHECKING_REQUEST_STATUS);
  const owner = { projectId: document.id, folder };
  try {
    const result = await pollServiceJob(credential, jobId);
    const version = await applyStoryResult(context, result, document, folder, srtText, request.clientJobId, request.startedAt);
    acknowledgeServiceJob(credential, jobId);
    recordUsage(context, 'story_finished', { recovered: true, passageCount: version.cuts.length });
  } catch (error) {
    await recordFailure(context, owner, request, error);
  } finally {
    polled(context.store).delete(jobId);
    endWork();
  }
}

/** What `openProject` is given so that an opened project's pending job is taken up. */
export function storyOpeningHooks(context: PageContext): OpenProjectHooks {
  return {
    resumeStoryRequest: (document, folder, srtText) => void resumeStoryRequest(context, document, folder, srtText),
  };
}
