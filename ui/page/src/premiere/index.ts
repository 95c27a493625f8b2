// The page's side of Premiere Pro: the messages exchanged with the panel, the status
// source, the pick-up of incoming clips, the workflow heartbeat, the pairing dialog and the
// per-version send card.
//   validatePremiereSource / validatePremiereRequest / validatePremiereStory: throw the user's text
//   buildPremiereStory(source, versionId, title, ranges, stream, jobId, createdAt?)
//   storyJobId(story): "story-" and the SHA-256 of the story without jobId and createdAt
//   usePremiereStatus(): the frame's poll (mounted once here); usePremiereStatusSource() reads it
//   openPremiereRequest(context, request): checks a clip request and opens the new-interview dialog
//   openIncomingPremiereClip(context, request): "Open incoming clip" of the editor setup dialog
//   openPremierePairing(context): asks the local bridge for a waiting code now
//   askPremiereAssets(shell): the panel installer and sample clip that come with the app
//   PremierePairingDialog {defer}, PremiereSendCard (in the review screen's premiere-hand-off slot)
export {
  buildPremiereStory,
  validatePremiereRequest,
  validatePremiereSource,
  validatePremiereStory,
  premiereFrameRate,
  premiereDurationSeconds,
  type PremiereRange,
  type PremiereRequest,
  type PremiereSource,
  type PremiereStory,
  type StoryPassage,
} from './messages';
export { storyJobId, PENDING_JOB_ID } from './storyJobId';
export { usePremiereStatus } from './statusPoll';
export {
  usePremiereStatusSource,
  readPremiereStatus,
  type PremiereStatus,
  type PremiereStatusSource,
  type PremiereReceipt,
  type ListedRequest,
  type LocalBridgeStatus,
} from './status';
export { openPremiereRequest, openIncomingPremiereClip, matchesPremiereTiming, TIMING_MISMATCH_TEXT } from './requests';
export { workflowBeat } from './workflow';
export { askPremiereAssets, type PremiereAssets, type WorkflowStage } from './commands';
export { openPremierePairing } from './pairing';
export { PremierePairingDialog } from './PremierePairingDialog';
export { PremiereSendCard, type PremiereSendCardProps } from './PremiereSendCard';
