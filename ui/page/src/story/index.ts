// Story requests: "Get to work", resumed requests, "Make new version", the story failure
// panel with its diagnostics, and what the screens show while story work runs.
//   startStory(context)                         "Get to work" and "Try again"
//   resumeStoryRequest(context, doc, folder, srt)  takes up an opened project's pending job
//   storyOpeningHooks(context)                  what every caller of `openProject` passes
//   refineVersion(context, version, feedback?)  "Make new version"; resolves to whether it saved
//   feedbackText / setFeedbackText / useFeedbackText: the text typed for each version, kept in page storage
//   useStoryWork / useProgressShown / isStoryWork / isProgressShown: the two work flags
//   GetToWorkButton, WorkProgressLine, ReviewBlocker (./mount.tsx mounts the failure panel)
export { startStory, resumeStoryRequest, storyOpeningHooks } from './request';
export { applyStoryResult, planFromResult } from './result';
export { refineVersion } from './refine';
export { exportStoryDiagnostics, storyDiagnosticText } from './diagnostics';
export { feedbackText, setFeedbackText, useFeedbackText, FEEDBACK_TEXTS_KEY } from './feedback';
export { GetToWorkButton } from './GetToWorkButton';
export { WorkProgressLine, ReviewBlocker } from './WorkProgress';
export {
  STORY_FAILURE_SENTENCE,
  GET_TO_WORK_LABEL,
  MAKE_NEW_VERSION_LABEL,
  WORKING_LABEL,
  PREPARING_STORY_LABEL,
  BLOCKER_LABEL,
  DEFAULT_REFINE_REASON,
  NO_TRACE_TEXT,
} from './texts';
export { isStoryWork, isProgressShown, useStoryWork, useProgressShown } from '../storyWork';
