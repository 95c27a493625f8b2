// What story work shows outside the screens: the failure panel at the top of the vision
// screen, the progress line at the end of the page while no screen of a project shows it,
// and the blocker over the review screen.
import { onDemand, registerMount, type AppState } from '../core';
import { isStoryWork } from '../storyWork';
import { ReviewBlocker, WorkProgressLine } from './WorkProgress';

function ProgressAtPageEnd() {
  return <WorkProgressLine atPageEnd />;
}

registerMount('story-attention', onDemand(() => import('./StoryFailurePanel').then((module) => module.StoryFailurePanel)), (state) => state.screen === 'vision' && state.project !== null);
// The vision screen's row of actions gives way to the transcription failure panel.
const noPlaceOnScreen = (state: AppState) =>
  state.screen === 'projects' ||
  state.project === null ||
  (state.screen === 'vision' && state.project.document.transcriptionFailure !== undefined);

registerMount('story-progress', ProgressAtPageEnd, noPlaceOnScreen);
registerMount('story-progress', ReviewBlocker, (state) => state.screen === 'review' && isStoryWork(state));
