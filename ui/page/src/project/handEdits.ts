// Changes the user types into the open project (the Director's Vision, the target length,
// the project settings) are saved shortly after the last keystroke, at the latest a little
// after the first unsaved one however steadily the user types, and at once when the field
// is left, the screen changes or another project takes its place, so that closing the
// window a moment later loses nothing. An edit whose save failed stays pending: the next
// edit or change of project tries again, and a project replaced while it still cannot be
// written says so.
import { showToast, type PageContext } from '../core';
import type { OpenProject, ProjectDocument } from '../model';
import { errorText } from '../shell';
import { projectCommands } from './commands';
import { safeFileName } from './document';
import { handOverUnwrittenEdit } from './heldEdits';
import { saveProject, updateProject } from './session';

/** Quiet time after the last change before it is saved: short enough that a window closed a second later keeps it. */
export const HAND_EDIT_SAVE_DELAY_MS = 400;
/** The longest an unsaved change waits while the user keeps typing, so steady typing reaches disk within about a second. */
export const HAND_EDIT_LONGEST_WAIT_MS = 700;

interface PendingSave {
  projectId: string;
  /** The time (Date.now) by which the oldest unsaved change is to be saved. */
  saveBy: number;
  /** Null after a failed save: it waits for the next edit, screen or project. */
  timer: ReturnType<typeof setTimeout> | null;
}

const pendingSaves = new WeakMap<object, PendingSave>();
const watchedStores = new WeakSet<object>();

/** The toast shown when the changes of a project that is being replaced cannot be written. */
export function unsavedChangesText(name: string, error: unknown): string {
  return `Your latest changes to “${name}” could not be saved: ${errorText(error)}`;
}

/** Writes a project that is no longer the open one into its own folder. */
function saveReplacedProject(context: PageContext, project: OpenProject): void {
  if (project.folder === null) return;
  projectCommands(context.shell)
    .writeProject({
      existingFolder: project.folder,
      projectName: safeFileName(project.document.name),
      document: { ...project.document, updatedAt: context.fresh.now() },
      srtText: project.srtText,
    })
    .catch((error: unknown) => showToast(context, unsavedChangesText(project.document.name, error)));
}

function stopTimer(pending: PendingSave): void {
  if (pending.timer !== null) clearTimeout(pending.timer);
  pending.timer = null;
}

// Leaving the screen saves at once; so does opening or creating another project, which
// would otherwise take the pending save with it.
function watchScreenAndProject(context: PageContext): void {
  if (watchedStores.has(context.store)) return;
  watchedStores.add(context.store);
  let { screen, project } = context.store.get();
  context.store.subscribe(() => {
    const state = context.store.get();
    const replaced = project !== null && state.project?.document.id !== project.document.id ? project : null;
    const screenChanged = state.screen !== screen;
    screen = state.screen;
    project = state.project;
    const pending = pendingSaves.get(context.store);
    if (!pending) return;
    if (replaced && replaced.document.id === pending.projectId) {
      stopTimer(pending);
      pendingSaves.delete(context.store);
      saveReplacedProject(context, replaced);
    } else if (screenChanged) {
      void saveHandEditsNow(context);
    }
  });
}

/**
 * Saves the open project's pending hand edits now, if it has any; settles once they are
 * stored or their save failed (shown in the toast, and kept pending).
 */
export async function saveHandEditsNow(context: PageContext): Promise<void> {
  const pending = pendingSaves.get(context.store);
  if (!pending) return;
  stopTimer(pending);
  pendingSaves.delete(context.store);
  if (context.store.get().project?.document.id !== pending.projectId) return;
  try {
    await saveProject(context);
  } catch {
    // Shown in the toast. Still pending, unless a newer edit already is (it saves all).
    if (!pendingSaves.has(context.store) && context.store.get().project?.document.id === pending.projectId) {
      pendingSaves.set(context.store, { projectId: pending.projectId, saveBy: Date.now(), timer: null });
    }
  }
}

/** Whether the open project has a hand edit that is not written yet (its save may have failed). */
export function hasUnwrittenHandEdits(context: PageContext): boolean {
  const pending = pendingSaves.get(context.store);
  return pending !== undefined && pending.projectId === context.store.get().project?.document.id;
}

/** Merges a hand edit into the open document and saves it once the user pauses. */
export function editProject(context: PageContext, patch: Partial<ProjectDocument>): void {
  const open = context.store.get().project;
  if (!open) return;
  updateProject(context, patch);
  handOverUnwrittenEdit(context);
  watchScreenAndProject(context);
  const now = Date.now();
  const earlier = pendingSaves.get(context.store);
  if (earlier) stopTimer(earlier);
  const saveBy = earlier?.projectId === open.document.id ? earlier.saveBy : now + HAND_EDIT_LONGEST_WAIT_MS;
  pendingSaves.set(context.store, {
    projectId: open.document.id,
    saveBy,
    timer: setTimeout(() => void saveHandEditsNow(context), Math.max(0, Math.min(HAND_EDIT_SAVE_DELAY_MS, saveBy - now))),
  });
}
