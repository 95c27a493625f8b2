// The story failure panel at the top of the vision screen, while the open project's
// request has failed.
import { useAppState, usePage } from '../core';
import { useStoryWork } from '../storyWork';
import { exportStoryDiagnostics } from './diagnostics';
import { startStory } from './request';
import { PREPARING_STORY_LABEL, STORY_FAILURE_SENTENCE } from './texts';
import './story.css';

export function StoryFailurePanel() {
  const context = usePage();
  const request = useAppState((state) => state.project?.document.storyRequest);
  const storyWork = useStoryWork();
  if (request?.status !== 'failed') return null;
  return (
    <section className="story-attention" role="alert" data-testid="story-failure-panel">
      <p className="story-attention-eyebrow">Story needs attention</p>
      <h2>{request.safeMessage || STORY_FAILURE_SENTENCE}</h2>
      <p>Your transcript, direction, and Premiere link are still ready. Trying again does not transcribe the recording again.</p>
      <div className="story-attention-actions">
        <button type="button" className="primary" disabled={storyWork} onClick={() => void startStory(context)}>
          {storyWork ? PREPARING_STORY_LABEL : 'Try again'}
        </button>
        <button type="button" className="quiet" onClick={() => void exportStoryDiagnostics(context)}>
          Export diagnostics
        </button>
      </div>
    </section>
  );
}
