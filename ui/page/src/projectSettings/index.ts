// The open project's settings dialog, and the menu of a recent project with its rename,
// show in the file manager and delete.
//   renameProject(context, entry), deleteProject(context, entry): act on the stored project
//   ProjectMenu, DeleteProjectDialog: mounted by ./mount.tsx, as is the settings dialog
export { renameProject, deleteProject, revealProject, askToDelete, closeProjectMenu, MOVED_TO_TRASH_TEXT } from './menu';
export { frameRateFromInput, withFrameRate, withTimecodeOffset } from './fields';
export { projectMenuState, type ProjectMenuState } from './state';
export { ProjectMenu, DeleteProjectDialog } from './ProjectMenu';
