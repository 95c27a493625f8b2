// The native side's alignment progress in the work progress line, while story work shows
// its progress. The line continues the 68% at which the timing of a story result starts.
import { useShellEvent, usePage, valid } from '../core';
import { roundHalfUp } from '../model';
import { setWorkStatus, useProgressShown } from '../storyWork';

export const ALIGNMENT_PROGRESS_EVENT = 'alignment-progress';

/** "<stage>… <n>% estimated" with n = 68 + 0.3 × percent (held to 0..100, 0 when absent). */
export function alignmentProgressLine(payload: unknown): string {
  const event = valid.objectOrEmpty.validate(payload);
  const percent = typeof event.percent === 'number' && Number.isFinite(event.percent) ? event.percent : 0;
  const estimated = roundHalfUp(68 + 0.3 * Math.min(100, Math.max(0, percent)));
  const stage = typeof event.stage === 'string' ? event.stage : '';
  return `${stage}… ${estimated}% estimated`;
}

/** Listens to alignment progress while story work shows progress; shows nothing itself. */
export function AlignmentProgressListener() {
  const context = usePage();
  const active = useProgressShown();
  useShellEvent(ALIGNMENT_PROGRESS_EVENT, (payload: unknown) => setWorkStatus(context, alignmentProgressLine(payload)), active);
  return null;
}
