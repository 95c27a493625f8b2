// The state of story work shared by story requests and precise timing: the counted
// flows with their two flags, the status line, the stage label, the work clock and the
// version under a timing pass.
export {
  beginStoryWork,
  isProgressShown,
  isStoryWork,
  setWorkStage,
  setWorkStatus,
  startWorkClock,
  storyWorkStore,
  useProgressShown,
  useStoryWork,
  useStoryWorkState,
  STARTING_STAGE,
  type StoryWorkKind,
  type StoryWorkState,
} from './state';
export { workOwner, isStillOpen } from './owner';
