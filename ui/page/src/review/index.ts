// The Director's Vision and review screens of the open project.
//   updateVersion(context, versionId, patch)   every hand edit of a version: merged, saved
//   renameVersion, deleteVersion, completeVersions, findCompleteVersion, versionNumber
//   registerScreenSlot(slot, Component)        fills a place of the screens: the editor
//                                              hand-offs, the passage list, the panel of a
//                                              failed transcription
//   handOffBlocked                             when a version cannot go to its editor
//   cuesOf, projectView, useProjectView        the open project as the range functions read it
export {
  updateVersion,
  holdVersionDraft,
  renameVersion,
  deleteVersion,
  completeVersions,
  findCompleteVersion,
  versionNumber,
} from './versions';
export { handOffBlocked, targetLengthFrom, versionMenuPlace } from './rules';
export {
  registerScreenSlot,
  type ScreenSlot,
  type ScreenSlots,
  type PremiereHandOffProps,
  type FinalCutHandOffProps,
  type ResolveHandOffProps,
  type PassageListProps,
} from './slots';
export { cuesOf, projectView, useProjectView, type ProjectView } from './openView';
