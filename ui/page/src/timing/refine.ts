// "Create version with refined timing": a timed copy of a version, made once for the same
// passages of the same version.
import { showToast, toastError, worksRunning, type PageContext } from '../core';
import { isCompleteVersion, parseSrtCues, type Plan } from '../model';
import { saveWorkIntoProject } from '../project';
import { beginStoryWork, isStillOpen, startWorkClock, storyWorkStore, workOwner } from '../storyWork';
import { applyPreciseTiming, withTimingCache } from './precise';

export const PREPARING_TIMING_STAGE = 'Preparing precise timing';
export const IMPROVED_TIMING_SUFFIX = ' · improved timing';
export const CHECK_TIMING_LEAD = 'Check timing: ';

/** "<version id>:" and each passage's "<startCueId>-<endCueId>", joined by ",". */
export function refinementKey(version: Plan): string {
  return `${version.id}:${version.cuts.map((cut) => `${cut.startCueId}-${cut.endCueId}`).join(',')}`;
}

/** Puts the version first among the open versions, unless it is open already. */
function openVersion(context: PageContext, id: string): void {
  const open = context.store.get().expandedVersions;
  if (!open.includes(id)) context.store.update({ expandedVersions: [id, ...open] });
}

/**
 * Makes a timed copy of the version and saves it first in its project, or opens the copy
 * made earlier from the same passages. Ignored while a refined-timing pass runs.
 */
export async function refineTiming(context: PageContext, version: Plan): Promise<void> {
  const state = context.store.get();
  const open = state.project;
  if (!open || worksRunning(state, 'timing') > 0) return;

  const key = refinementKey(version);
  const earlier = open.document.plans.find(
    (plan) => isCompleteVersion(plan) && plan.parentPlanId === version.id && plan.refinementKey === key,
  );
  if (earlier) {
    openVersion(context, earlier.id);
    return;
  }

  const endWork = beginStoryWork(context, 'timing');
  const work = storyWorkStore(context);
  work.update({ timingTarget: version.id, stageLabel: PREPARING_TIMING_STAGE });
  startWorkClock(context);
  const owner = workOwner(open);
  try {
    const copy: Plan = {
      ...version,
      id: context.fresh.uuid(),
      title: `${version.title}${IMPROVED_TIMING_SUFFIX}`,
      createdAt: context.fresh.now(),
      parentPlanId: version.id,
      refinementKey: key,
      cuts: version.cuts.map((cut) => ({ ...cut, id: context.fresh.uuid() })),
      preciseCuts: true,
    };
    const timing = await applyPreciseTiming(context, copy, open.document, parseSrtCues(open.srtText));
    // A copy whose timing failed keeps no key, so asking again times it again.
    let timed = timing.version;
    if (timing.error !== undefined) {
      const { refinementKey: _untimed, ...rest } = timed;
      timed = rest as Plan;
    }
    // A copy that could not be saved leaves the open document too: no later save writes
    // it unasked, and asking again makes one copy, not two.
    const saved = await saveWorkIntoProject(
      context,
      owner,
      (document) => ({
        ...document,
        plans: [timed, ...document.plans.filter(isCompleteVersion)],
        ...withTimingCache(document, timing.cache),
      }),
      { takeBackOnFailure: true },
    );
    if (isStillOpen(context, owner)) {
      context.store.update({ expandedVersions: [timed.id, version.id] });
      if (saved && timing.error !== undefined) showToast(context, CHECK_TIMING_LEAD + timing.error);
    }
  } catch (error) {
    if (isStillOpen(context, owner)) toastError(context, error);
  } finally {
    work.update({ timingTarget: null });
    endWork();
  }
}
