// What the project menu of a recent project does to the stored project: rename it, show
// it in the file manager, move it to the Trash. None of these needs the project to be the
// open one.
import { showToast, toastError, type PageContext } from '../core';
import type { RecentProject } from '../model';
import {
  editProject,
  forgetRecentProject,
  hasUnwrittenHandEdits,
  projectCommands,
  recentProjects,
  renameRecentProject,
  saveHandEditsNow,
  updateStoredProject,
} from '../project';
import { projectMenuState } from './state';

export const MOVED_TO_TRASH_TEXT = 'Project moved to Trash.';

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
 * name) and into the recent entry. The project open on the page is renamed as any change
 * of it is, together with its changes not saved yet; a copy of its folder elsewhere has
 * the same id and is another project. No answer, a blank one or the same name changes
 * nothing and leaves the menu open; so does a failure, which is shown in the toast.
 */
export async function renameProject(context: PageContext, entry: RecentProject): Promise<void> {
  const answer = window.prompt('Project name', entry.name)?.trim() ?? '';
  if (answer === '' || answer === entry.name) return;
  const open = context.store.get().project;
  if (open && open.folder === entry.path) {
    editProject(context, { name: answer }, 'at-once');
    await saveHandEditsNow(context);
    // A failed save is shown in the toast, and the new name stays pending with the rest.
    if (hasUnwrittenHandEdits(context)) return;
  } else {
    try {
      // The stored document as it is, only renamed: opening's completions are not written here.
      await updateStoredProject(context, {
        folder: entry.path,
        change: (document) => ({ ...document, name: answer, updatedAt: context.fresh.now() }),
      });
    } catch (error) {
      toastError(context, error);
      return;
    }
  }
  renameRecentProject(context, entry.path, answer);
  closeProjectMenu(context);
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
