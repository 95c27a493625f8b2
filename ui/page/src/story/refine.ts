// "Make new version": the service refines a version from its editorial trace and the
// user's feedback, and the refined version, timed, becomes the project's newest.
import { showToast, toastError, type PageContext } from '../core';
import { isCompleteVersion, mergeTouchingCuts, parseSrtCues, type JsonValue, type Plan } from '../model';
import { isWorkOwner } from '../project';
import { heldServiceCredential, serviceCredentialProblem, submitServiceJob } from '../service';
import { beginStoryWork, isStillOpen, workOwner } from '../storyWork';
import { applyPreciseTiming, withTimingCache } from '../timing';
import { feedbackText, setProjectFeedbackText } from './feedback';
import { resultCuts, saveOwnWork } from './result';
import { DEFAULT_REFINE_REASON, NO_STORY_TEXT, NO_TRACE_TEXT } from './texts';

function hasTrace(version: Plan): boolean {
  return version.editorialTrace !== undefined && version.editorialTrace !== null;
}

/**
 * Refines the version with the feedback typed for it (`feedback` when given, else the
 * text kept for the version). Resolves to whether the refined version was saved; then the
 * kept feedback text is cleared in the project that asked, otherwise it stays and the
 * toast says why.
 */
export async function refineVersion(context: PageContext, version: Plan, feedback?: string): Promise<boolean> {
  const open = context.store.get().project;
  if (!open || !hasTrace(version)) {
    showToast(context, NO_TRACE_TEXT);
    return false;
  }
  const credential = heldServiceCredential();
  if (!credential) {
    showToast(context, serviceCredentialProblem());
    return false;
  }

  const endWork = beginStoryWork(context, 'refinement');
  const owner = workOwner(open);
  const typed = feedback ?? feedbackText(context, version.id);
  try {
    const result = await submitServiceJob(credential, {
      clientJobId: context.fresh.uuid(),
      kind: 'refine',
      brief: version.briefSnapshot,
      trace: version.editorialTrace,
      reason: typed.trim() === '' ? DEFAULT_REFINE_REASON : typed,
    });
    // An answer without passages would be stored as a version that is never shown.
    if (result.cuts.length === 0) throw new Error(NO_STORY_TEXT);
    const refined: Plan = {
      ...version,
      id: context.fresh.uuid(),
      title: result.title,
      rationale: result.rationale,
      storyBeats: result.storyBeats as JsonValue[],
      cuts: resultCuts(context, result),
      createdAt: context.fresh.now(),
      parentPlanId: version.id,
      editorialTrace: result.editorialTrace as JsonValue,
      editorialConfidence: result.editorialConfidence as JsonValue,
      preciseCuts: typeof version.preciseCuts === 'boolean' ? version.preciseCuts : open.document.preciseCuts,
    };
    const cues = parseSrtCues(open.srtText);
    // The open copy of the project may have gained cached spans since the refinement began.
    const current = context.store.get().project;
    const document = current && isWorkOwner(current, owner) ? current.document : open.document;
    const timing = await applyPreciseTiming(context, mergeTouchingCuts(refined, cues), document, cues);
    // A refinement that could not be saved leaves the open document too: no later save
    // writes it unasked, and asking again makes one version, not two.
    await saveOwnWork(
      context,
      owner,
      (stored) => ({
        ...stored,
        plans: [timing.version, ...stored.plans.filter(isCompleteVersion)],
        ...withTimingCache(stored, timing.cache),
      }),
      { takeBackOnFailure: true },
    );
    setProjectFeedbackText(context, owner, version.id, '');
    if (isStillOpen(context, owner)) context.store.update({ expandedVersions: [timing.version.id, version.id] });
    return true;
  } catch (error) {
    if (isStillOpen(context, owner)) toastError(context, error);
    return false;
  } finally {
    endWork();
  }
}
