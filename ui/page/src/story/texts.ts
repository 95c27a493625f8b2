// The sentences and labels of story requests.
import type { JobStage } from '../service';

export { STUCK_VERSION_MESSAGE as STORY_FAILURE_SENTENCE } from '../project';

export const NO_VISION_TEXT = 'Write a Director’s Vision first.';
export const TRANSCRIBING_TEXT = 'Transcription is still running.';
export const NO_TRANSCRIPT_TEXT = 'Add a transcript first.';
export const NO_STORY_TEXT = 'No complete story could be made from this transcript.';
export const NO_TRACE_TEXT = 'This version needs an editorial trace before it can be refined.';
export const DEFAULT_REFINE_REASON = 'Improve this version while preserving its strongest choices.';
export const CHECKING_REQUEST_STATUS = 'Checking your story request…';
export const CHECKING_TIMING_STATUS = 'Checking passage timing… 68%';
export const NO_DIAGNOSTIC_DETAIL = 'No additional details were saved.';
export const DIAGNOSTICS_FILE = 'story-diagnostics.txt';

export const GET_TO_WORK_LABEL = 'Get to work';
export const MAKE_NEW_VERSION_LABEL = 'Make new version';
/** "Get to work" and "Make new version" while story work runs. */
export const WORKING_LABEL = 'Working…';
/** "Try again" while story work runs. */
export const PREPARING_STORY_LABEL = 'Preparing story…';
export const BLOCKER_LABEL = 'Version is still being prepared';

export const STAGE_LABELS: Record<JobStage, string> = {
  map: 'Mapping the story',
  passages: 'Choosing passages',
  assemble: 'Assembling Version 1',
  review: 'Reviewing the story',
};
