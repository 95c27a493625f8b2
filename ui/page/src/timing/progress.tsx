// The native side's alignment progress in the work progress line, while story work shows
// its progress. The line continues the 68% at which the timing of a story result starts.
import { useShellEvent, usePage } from '../core';
import { roundHalfUp } from '../model';
import { setWorkStatus, useProgressShown } from '../storyWork';
import { listenToAlignmentProgress, type AlignmentProgress } from './commands';

/** "<stage>… <n>% estimated" with n = 68 + 0.3 × percent (held to 0..100). */
export function alignmentProgressLine({ percent, stage }: AlignmentProgress): string {
  const estimated = roundHalfUp(68 + 0.3 * Math.min(100, Math.max(0, percent)));
  return `${stage}… ${estimated}% estimated`;
}

/** Listens to alignment progress while story work shows progress; shows nothing itself. */
export function AlignmentProgressListener() {
  const context = usePage();
  const active = useProgressShown();
  useShellEvent(listenToAlignmentProgress, (progress) => setWorkStatus(context, alignmentProgressLine(progress)), active);
  return null;
}
