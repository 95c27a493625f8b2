// What the project menu of a recent project does to the stored project: rename it, show
// it in the file manager, move it to the Trash. None of these needs the project to be the
// open one.
import { showToast, toastError, valid, type PageContext } from '../core';
import type { ProjectDocument, RecentProject } from '../model';
import { forgetRecentProject, projectCommands, recentProjects, renameRecentProject } from '../project';
import { projectMenuState } from './state';

export const MOVED_TO_TRASH_TEXT = 'Project moved to Trash.';
const NOT_A_DOCUMENT = 'Could not read project.json: it is not a project document.';

/** The recent entry whose menu is open; null when none is open or the list no longer has it. */
export function menuEntry(context: PageContext): RecentProject | null {
  const path = context.store.get().projectMenuPath;
  if (path === null) return null;
  return recentProjects.of(context).get().entries.find((entry) => entry.path === path) ?? null;
}

export function closeProjectMenu(context: PageContext): void {
  context.store.update({ projectMenuPath: null });
}

/**
 * Asks for a new name and writes it into the stored project.json (the folder keeps its
 * name) and into the recent entry. No answer, a blank one or the same name changes
 * nothing and leaves the menu open; so does a failure, which is shown in the toast.
 */
export async function renameProject(context: PageContext, entry: RecentProject): Promise<void> {
  const answer = window.prompt('Project name', entry.name)?.trim() ?? '';
  if (answer === '' || answer === entry.name) return;
  const commands = projectCommands(context.shell);
  try {
    const loaded = await commands.readProject(entry.path);
    const manifest = valid.readOrThrow(valid.object({}), loaded.manifest, NOT_A_DOCUMENT);
    // The stored document as it is, only renamed: opening's completions are not written here.
    const document = { ...manifest, name: answer, updatedAt: context.fresh.now() } as ProjectDocument;
    await commands.writeProject({ existingFolder: loaded.projectPath, projectName: answer, document, srtText: loaded.srtText });
    renameRecentProject(context, entry.path, answer);
    // The same project open on the page takes the name too, so its next save keeps it. A
    // copy of the folder elsewhere has the same id and is another project.
    const open = context.store.get().project;
    if (open && open.folder === loaded.projectPath) {
      context.store.update({ project: { ...open, document: { ...open.document, name: answer } } });
    }
    closeProjectMenu(context);
  } catch (error) {
    toastError(context, error);
  }
}

/** Shows the project folder in the file manager; the menu closes at once. */
export async function revealProject(context: PageContext, path: string): Promise<void> {
  closeProjectMenu(context);
  try {
    await projectCommands(context.shell).revealInFinder(path);
  } catch (error) {
    toastError(context, error);
  }
}

/** The menu closes and the delete dialog asks about the entry. */
export function askToDelete(context: PageContext, entry: RecentProject): void {
  closeProjectMenu(context);
  projectMenuState.of(context).update({ deleteEntry: entry });
}

/**
 * Moves the project folder to the Trash, and only once it is there removes the recent
 * entry and closes the dialog. A failure is shown in the toast; the entry and the dialog stay.
 */
export async function deleteProject(context: PageContext, entry: RecentProject): Promise<void> {
  try {
    await projectCommands(context.shell).moveProjectToTrash(entry.path);
  } catch (error) {
    toastError(context, error);
    return;
  }
  forgetRecentProject(context, entry.path);
  projectMenuState.of(context).update({ deleteEntry: null });
  showToast(context, MOVED_TO_TRASH_TEXT);
}
