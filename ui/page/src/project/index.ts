// The project document on the page: the project commands and file dialogs, building a new
// document, opening, repairing and saving one, changes in memory, the user's changes saved
// once the user pauses or at once and kept pending until a save writes them (the record of
// what is pending: ./pendingChanges.ts; everything at once before the application ends),
// background work saved into the project that started it, and the recent-projects list.
export {
  projectCommands,
  UNREADABLE_PROJECT,
  type ProjectCommands,
  type WriteProjectRequest,
  type SavedProject,
  type LoadedProject,
} from './commands';
export { projectDigest } from './digest';
export {
  SCHEMA_VERSION,
  DEFAULT_TRANSCRIPT_FILE,
  DEFAULT_TRANSCRIBER_MODEL,
  DEFAULT_TARGET_MINUTES,
  defaultBrief,
  defaultExportSettings,
  newProjectDocument,
  safeFileName,
  manifestJson,
  projectRecordingPath,
} from './document';
export { documentFromStored, repairStuckVersions, openingView, STUCK_VERSION_MESSAGE, type OpeningView } from './open';
export { saveWorkIntoProject, isWorkOwner, type WorkOwner, type ApplyWork, type SaveWorkOptions } from './ownership';
export {
  writeDocument,
  readStoredProject,
  updateStoredProject,
  writePendingChange,
  NOT_THIS_PROJECT,
  type DocumentWrite,
  type PendingWrite,
  type StoredProject,
} from './projectWrite';
export { holdDraft, type Draft } from './heldEdits';
export { recentProjects, readRecentProjects, takeOrvanesRecentList, RECENT_PROJECTS_KEY, LEGACY_RECENT_PROJECTS_KEY } from './recent';
export {
  updateProject,
  rememberRecentProject,
  renameRecentProject,
  forgetRecentProject,
  saveProject,
  openProject,
  type OpenProjectHooks,
} from './session';
export {
  editProject,
  saveHandEditsNow,
  saveProjectInBackground,
  hasUnwrittenHandEdits,
  HAND_EDIT_SAVE_DELAY_MS,
  HAND_EDIT_LONGEST_WAIT_MS,
  type SaveWhen,
} from './handEdits';
export { pendingChange, watchPendingChanges, type PendingChange, type PendingEvent } from './pendingChanges';
export { unsavedChangesText, keptChangesText, mayOpenOver } from './replacing';
export { unsavedQuestion, answerUnsaved, type UnsavedChoice } from './unsavedQuestion';
export { answerCloseRequests, storeEverythingNow } from './closing';
export { readStoredDocument, type StoredDocument } from './storedShape';
