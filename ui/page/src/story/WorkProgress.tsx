// The work progress line and the review blocker: what the page shows while story work runs.
import { useAppState } from '../core';
import { formatElapsed } from '../transcription';
import { useProgressShown, useStoryWork, useStoryWorkState } from '../storyWork';
import { BLOCKER_LABEL } from './texts';
import './story.css';

/**
 * While a story request or a refined-timing pass runs: a spinner, the status line (the
 * stage label while it is empty) and the work clock. `atPageEnd` places it at the end of
 * the page, for screens that have no place of their own for it.
 */
export function WorkProgressLine({ atPageEnd = false }: { atPageEnd?: boolean }) {
  const storyWork = useStoryWork();
  const progress = useProgressShown();
  const review = useAppState((state) => state.screen === 'review');
  const line = useStoryWorkState((state) => state.statusLine || state.stageLabel);
  const clock = useStoryWorkState((state) => state.clock);
  if (!storyWork || !progress) return null;
  return (
    <div className={atPageEnd ? 'work-progress at-page-end' : 'work-progress'} role="status" data-testid="work-progress">
      <span className="work-spinner" aria-hidden="true" />
      <span className="work-progress-text">
        <span data-testid="work-status-line">{line}</span>
        <small data-testid="work-clock">
          {review ? 'Precise timing · ' : 'This could take a few minutes. · '}
          {formatElapsed(clock)}
        </small>
      </span>
    </div>
  );
}

/** Covers the whole window while story work runs on the review screen; nothing under it takes a click. */
export function ReviewBlocker() {
  return <div className="review-blocker" role="progressbar" aria-label={BLOCKER_LABEL} data-testid="review-blocker" />;
}
