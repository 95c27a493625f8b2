// Changes the user types into the open project (the Director's Vision, the target length,
// the project settings) are saved shortly after the last keystroke, and at once when the
// field is left, the screen changes or another project takes its place, so that closing
// the window a moment later loses nothing.
import { toastError, type PageContext } from '../core';
import type { OpenProject, ProjectDocument } from '../model';
import { projectCommands } from './commands';
import { safeFileName } from './document';
import { saveProjectInBackground, updateProject } from './session';

/** Quiet time after the last change before it is saved: short enough that a window closed a second later keeps it. */
export const HAND_EDIT_SAVE_DELAY_MS = 400;

interface PendingSave {
  projectId: string;
  timer: ReturnType<typeof setTimeout>;
}

const pendingSaves = new WeakMap<object, PendingSave>();
const watchedStores = new WeakSet<object>();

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
    .catch((error: unknown) => toastError(context, error));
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
      clearTimeout(pending.timer);
      pendingSaves.delete(context.store);
      saveReplacedProject(context, replaced);
    } else if (screenChanged) {
      saveHandEditsNow(context);
    }
  });
}

/** Saves the open project's pending hand edits now, if it has any. */
export function saveHandEditsNow(context: PageContext): void {
  const pending = pendingSaves.get(context.store);
  if (!pending) return;
  clearTimeout(pending.timer);
  pendingSaves.delete(context.store);
  if (context.store.get().project?.document.id === pending.projectId) saveProjectInBackground(context);
}

/** Merges a hand edit into the open document and saves it once the user pauses. */
export function editProject(context: PageContext, patch: Partial<ProjectDocument>): void {
  const open = context.store.get().project;
  if (!open) return;
  updateProject(context, patch);
  watchScreenAndProject(context);
  const earlier = pendingSaves.get(context.store);
  if (earlier) clearTimeout(earlier.timer);
  pendingSaves.set(context.store, {
    projectId: open.document.id,
    timer: setTimeout(() => saveHandEditsNow(context), HAND_EDIT_SAVE_DELAY_MS),
  });
}
