// A story job's result turned into the project's newest version, timed and saved into the
// project that asked for it.
import { showToast, type PageContext } from '../core';
import {
  mergeTouchingCuts,
  parseSrtCues,
  type Cut,
  type EditorialBrief,
  type JsonValue,
  type Plan,
  type ProjectDocument,
  type StoryRequest,
} from '../model';
import { isWorkOwner, saveWorkIntoProject, type SaveWorkOptions, type WorkOwner } from '../project';
import type { StoryResult } from '../service';
import { isStillOpen, setWorkStatus } from '../storyWork';
import { applyPreciseTiming, CHECK_TIMING_LEAD, withTimingCache } from '../timing';
import { CHECKING_TIMING_STATUS, NO_STORY_TEXT } from './texts';

/** The result's passages in their order, each copied whole with a fresh `id`. */
export function resultCuts(context: PageContext, result: StoryResult): Cut[] {
  return result.cuts.map(({ id: _theirs, ...cut }) => ({ id: context.fresh.uuid(), ...cut }) as Cut);
}

/** The version a new story result makes, with its members in the document's order. */
export function planFromResult(
  context: PageContext,
  result: StoryResult,
  id: string,
  createdAt: string,
  brief: EditorialBrief,
  preciseCuts: boolean,
): Plan {
  return {
    id,
    title: result.title,
    rationale: result.rationale,
    storyBeats: result.storyBeats as JsonValue[],
    cuts: resultCuts(context, result),
    createdAt,
    provider: 'openai',
    briefSnapshot: brief,
    editorialTrace: result.editorialTrace as JsonValue,
    editorialConfidence: result.editorialConfidence as JsonValue,
    preciseCuts,
  };
}

/**
 * The document with its request record replaced by `next` (removed when absent), unless
 * the record it holds belongs to another request.
 */
export function withOwnRequest(document: ProjectDocument, clientJobId: string, next?: StoryRequest): ProjectDocument {
  const current = document.storyRequest;
  if (current && current.clientJobId !== clientJobId) return document;
  const { storyRequest: _replaced, ...rest } = document;
  return (next ? { ...rest, storyRequest: next } : rest) as ProjectDocument;
}

/** Saves the work into its project; rejects with the save's own error when it failed. */
export async function saveOwnWork(
  context: PageContext,
  owner: WorkOwner,
  apply: (document: ProjectDocument) => ProjectDocument,
  options: Pick<SaveWorkOptions, 'keepUpdatedAt' | 'takeBackOnFailure'> = {},
): Promise<void> {
  let failure: unknown = new Error('The project could not be saved.');
  const saved = await saveWorkIntoProject(context, owner, apply, { ...options, onFailure: (error) => (failure = error) });
  if (!saved) throw failure;
}

/**
 * Makes the result the newest version of the document's project, times it and saves it
 * there; shows it on the review screen while that project is open. Rejects when the
 * result holds no answer or the save fails, so that the caller records a failure.
 */
export async function applyStoryResult(
  context: PageContext,
  result: StoryResult,
  document: ProjectDocument,
  folder: string,
  srtText: string,
  versionId: string,
  created: string,
): Promise<Plan> {
  if (result.answerFound !== true) throw new Error(NO_STORY_TEXT);
  const cues = parseSrtCues(srtText);
  const version = mergeTouchingCuts(planFromResult(context, result, versionId, created, document.brief, document.preciseCuts), cues);
  setWorkStatus(context, CHECKING_TIMING_STATUS);
  const owner: WorkOwner = { projectId: document.id, folder };
  // The open copy of the project may have gained cached spans since the request began.
  const open = context.store.get().project;
  const current = open && isWorkOwner(open, owner) ? open.document : document;
  const timing = await applyPreciseTiming(context, version, current, cues);

  // Written as it stands: the result is no change of the user's, so `updatedAt` stays. A
  // result that could not be saved leaves the open document too, so that the failure
  // recorded next is all that a later save or "Try again" finds.
  await saveOwnWork(
    context,
    owner,
    (stored) => ({
      ...withOwnRequest(stored, versionId),
      plans: [timing.version, ...stored.plans.filter((plan) => plan.id !== versionId)],
      ...withTimingCache(stored, timing.cache),
    }),
    { keepUpdatedAt: true, takeBackOnFailure: true },
  );
  if (isStillOpen(context, owner)) {
    context.store.update({ screen: 'review', expandedVersions: [timing.version.id] });
    if (timing.error !== undefined) showToast(context, CHECK_TIMING_LEAD + timing.error);
  }
  return timing.version;
}
