// What story work shows outside the screens: the failure panel at the top of the vision
// screen, the progress line at the end of the page while no screen of a project shows it,
// and the blocker over the review screen.
import { onDemand, registerMount } from '../core';
import { isStoryWork } from '../storyWork';
import { ReviewBlocker, WorkProgressLine } from './WorkProgress';

function ProgressAtPageEnd() {
  return <WorkProgressLine atPageEnd />;
}

registerMount('story-attention', onDemand(() => import('./StoryFailurePanel').then((module) => module.StoryFailurePanel)), (state) => state.screen === 'vision' && state.project !== null);
registerMount('story-progress', ProgressAtPageEnd, (state) => state.screen === 'projects' || state.project === null);
registerMount('story-progress', ReviewBlocker, (state) => state.screen === 'review' && isStoryWork(state));
