// Every change the user makes to the open project goes through here. Typed changes (the
// Director's Vision, the target length, the project settings) are saved shortly after the
// last keystroke, at the latest a little after the first unsaved one however steadily the
// user types; other changes (a version's title and passages, a deleted version, an export
// record) are saved at once. Either way the change stays pending until a save has written
// it: a failed save is tried again by the next change, by leaving the screen, by another
// project taking the open one's place and by the close, and a project replaced while it
// still cannot be written says so. What is pending is recorded in ./pendingChanges.ts.
import { perPage, type PageContext } from '../core';
import type { OpenProject, ProjectDocument } from '../model';
import { handOverPendingChanges } from './heldEdits';
import { isPendingFor, notePending, pendingChange, pendingRevision, saveRevision } from './pendingChanges';
import { writeReplacedProject } from './replacing';
import { saveProject, updateProject } from './session';

/** Quiet time after the last change before it is saved: short enough that a window closed a second later keeps it. */
export const HAND_EDIT_SAVE_DELAY_MS = 400;
/** The longest an unsaved change waits while the user keeps typing, so steady typing reaches disk within about a second. */
export const HAND_EDIT_LONGEST_WAIT_MS = 700;

/** When a change is saved: once the user pauses typing, or at once. */
export type SaveWhen = 'after-pause' | 'at-once';

interface SaveTimer {
  projectId: string;
  /** The time (Date.now) by which the oldest unsaved change is to be saved. */
  saveBy: number;
  timer: ReturnType<typeof setTimeout>;
}

interface PageSaves {
  /** The save waiting for the user to pause; null while none waits. */
  waiting: SaveTimer | null;
  /** The save of the open project underway, with the revision it took its copy at. */
  underway: { revision: number; done: Promise<void> } | null;
  /** Whether the screen and the open project are watched yet. */
  watching: boolean;
}

// Each page's saves of its open project, waiting and underway.
const savesOf = perPage<PageSaves>(() => ({ waiting: null, underway: null, watching: false }));

function stopTimer(context: PageContext): void {
  const saves = savesOf(context.store);
  if (saves.waiting) clearTimeout(saves.waiting.timer);
  saves.waiting = null;
}

function isSameProject(a: OpenProject, b: OpenProject | null): boolean {
  return b !== null && a.document.id === b.document.id && a.folder === b.folder;
}

// Leaving the screen saves at once; so does any other project taking the open one's place
// (a copy of its folder included), which would otherwise take the pending change with it.
function watchScreenAndProject(context: PageContext): void {
  const saves = savesOf(context.store);
  if (saves.watching) return;
  saves.watching = true;
  let { screen, project } = context.store.get();
  context.store.subscribe(() => {
    const state = context.store.get();
    const before = project;
    const screenChanged = state.screen !== screen;
    screen = state.screen;
    project = state.project;
    const change = pendingChange(context);
    if (!change) return;
    if (before && !isSameProject(before, state.project) && isPendingFor(change, before.document.id, before.folder)) {
      stopTimer(context);
      void writeReplacedProject(context);
    } else if (screenChanged) {
      void saveHandEditsNow(context);
    }
  });
}

/**
 * Saves the open project's pending change now, if it has one; settles once it is stored or
 * its save failed (shown in the toast, and kept pending).
 */
export async function saveHandEditsNow(context: PageContext): Promise<void> {
  stopTimer(context);
  const change = pendingChange(context);
  const open = context.store.get().project;
  if (!change || !open || !isPendingFor(change, open.document.id, open.folder)) return;
  // A save underway that already holds every change is waited for, not repeated.
  const saves = savesOf(context.store);
  const { underway } = saves;
  if (underway && underway.revision >= pendingRevision(context)) return underway.done;
  const revision = saveRevision();
  const done = saveProject(context).catch(() => {
    // Shown in the toast; the change stays pending and waits for the next change, screen,
    // project or the close.
  });
  saves.underway = { revision, done };
  await done;
  if (saves.underway?.done === done) saves.underway = null;
}

/**
 * The open document holds a change that a save of its own could not write (work whose
 * write failed): it is pending like an edit, and the next change, screen, project or the
 * close writes it.
 */
export function holdUnwrittenChange(context: PageContext): void {
  if (!context.store.get().project) return;
  handOverPendingChanges(context);
  notePending(context);
  watchScreenAndProject(context);
}

/** Whether the open project has a change that is not written yet (its save may have failed). */
export function hasUnwrittenHandEdits(context: PageContext): boolean {
  const change = pendingChange(context);
  const open = context.store.get().project;
  return change !== null && open !== null && isPendingFor(change, open.document.id, open.folder);
}

/** Merges a change into the open document; saves it once the user pauses, or at once. */
export function editProject(context: PageContext, patch: Partial<ProjectDocument>, when: SaveWhen = 'after-pause'): void {
  const open = context.store.get().project;
  if (!open) return;
  updateProject(context, patch);
  holdUnwrittenChange(context);
  if (when === 'at-once') {
    void saveHandEditsNow(context);
    return;
  }
  const now = Date.now();
  const saves = savesOf(context.store);
  const earlier = saves.waiting;
  stopTimer(context);
  const saveBy = earlier?.projectId === open.document.id ? earlier.saveBy : now + HAND_EDIT_LONGEST_WAIT_MS;
  saves.waiting = {
    projectId: open.document.id,
    saveBy,
    timer: setTimeout(() => void saveHandEditsNow(context), Math.max(0, Math.min(HAND_EDIT_SAVE_DELAY_MS, saveBy - now))),
  };
}

/** Saves the open project at once (the brand button, the settings' "Done"); what it cannot write stays pending. */
export function saveProjectInBackground(context: PageContext): void {
  holdUnwrittenChange(context);
  void saveHandEditsNow(context);
}
