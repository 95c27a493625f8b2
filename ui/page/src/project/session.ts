// The open project: changing it in memory, saving it, opening a stored one, and the
// recent-projects list that follows both.
import { showToast, toastError, type PageContext } from '../core';
import type { ProjectDocument, RecentProject } from '../model';
import { documentFromStored, openingView, repairStuckVersions } from './open';
import { saveRevision } from './pendingChanges';
import {
  forgetStoredPending,
  readStoredProject,
  writeDocument,
  writePendingChange,
  writeStoredPending,
  type PendingWrite,
  type StoredPending,
  type StoredProject,
} from './projectWrite';
import { recentProjects, storeRecentProjects, withRecentProject } from './recent';
import { keepPendingAsCopy, keepStoredAsCopy, mayOpenOver } from './replacing';
import { askAboutUnsaved } from './unsavedQuestion';

/** Merges `patch` into the open document in memory and stamps `updatedAt`. Writes nothing. */
export function updateProject(context: PageContext, patch: Partial<ProjectDocument>): void {
  const open = context.store.get().project;
  if (!open) return;
  const document = { ...open.document, ...patch, updatedAt: context.fresh.now() } as ProjectDocument;
  context.store.update({ project: { ...open, document } });
}

/** Puts `entry` first in the recent list, shown and stored. */
export function rememberRecentProject(context: PageContext, entry: RecentProject): void {
  const recent = recentProjects.of(context);
  const list = withRecentProject(recent.get().entries, entry);
  recent.update({ entries: list, changed: true });
  storeRecentProjects(context, list);
}

/** The recent entry of `path` takes `name`; its place and `openedAt` stay. */
export function renameRecentProject(context: PageContext, path: string, name: string): void {
  const recent = recentProjects.of(context);
  const list = recent.get().entries.map((entry) => (entry.path === path ? { ...entry, name } : entry));
  recent.update({ entries: list, changed: true });
  storeRecentProjects(context, list);
}

/** Removes the recent entry of `path`, shown and stored. */
export function forgetRecentProject(context: PageContext, path: string): void {
  const recent = recentProjects.of(context);
  const list = recent.get().entries.filter((entry) => entry.path !== path);
  recent.update({ entries: list, changed: true });
  storeRecentProjects(context, list);
}

/**
 * Writes the document (the open one by default) whole into the open project folder, or
 * into a new folder when none is known yet. A failure is shown in the toast and the
 * promise rejects with the command's text.
 */
export async function saveProject(
  context: PageContext,
  document: ProjectDocument | undefined = context.store.get().project?.document,
  srtText: string | undefined = context.store.get().project?.srtText,
): Promise<void> {
  if (!document) return;
  const open = context.store.get().project;
  try {
    const { folder } = await writeDocument(context, {
      folder: open?.folder ?? null,
      document: { ...document, updatedAt: context.fresh.now() },
      srtText: srtText ?? '',
      ...(open?.storedDigest === undefined ? {} : { storedDigest: open.storedDigest }),
      heldRevision: saveRevision(),
    });
    rememberRecentProject(context, { name: document.name, path: folder, openedAt: context.fresh.now() });
  } catch (error) {
    toastError(context, error);
    throw error;
  }
}

export interface OpenProjectHooks {
  /** Takes up the hosted story job of the opened document (called when its request names one). */
  resumeStoryRequest?(document: ProjectDocument, folder: string, srtText: string): void;
  /** Refuses the opening before anything is asked or changed: its text goes to the toast. */
  refuse?(document: ProjectDocument): string | null;
  /** The screen: the opened project's own (the default), or the one the page shows, with the list as it is. */
  screen?: 'opened' | 'current';
}

/** The folder of a project path: the folder itself, or the one holding the project.json named. */
function folderOf(path: string): string {
  return path.endsWith('/project.json') ? path.slice(0, -'/project.json'.length) : path;
}

// What must happen before a stored project opens. A change of a stored project still
// pending is written first, so that the opening reads it back; a pending change that cannot
// be written and belongs to this same project elsewhere (its folder moved or gone) becomes
// its kept copy, which the opened project offers. Anything else that cannot be written is
// asked about. Answers whether the opening may go on.
async function makeWayFor(
  context: PageContext,
  loaded: StoredProject,
  document: ProjectDocument,
  unwritten: PendingWrite,
  storedChange: StoredPending | null,
): Promise<boolean> {
  if (storedChange) {
    if (!(await keepStoredAsCopy(context, storedChange))) {
      const unsaved = { folder: storedChange.folder, projectName: storedChange.document.name, document: storedChange.document, srtText: storedChange.srtText, failure: storedChange.failure };
      if ((await askAboutUnsaved(context, { kind: 'open', opening: document.name }, unsaved)) === 'stay') return false;
    }
    forgetStoredPending(context, storedChange.folder);
  }
  if (unwritten.kind === 'failed' && unwritten.change.folder !== null && unwritten.change.projectId === document.id &&
      unwritten.change.folder !== loaded.folder && !(await stillHolds(context, unwritten.change.folder, document.id))) {
    const change = { ...unwritten.change, folder: unwritten.change.folder };
    if (await keepPendingAsCopy(context, change, unwritten.error)) return true;
  }
  return mayOpenOver(context, unwritten, document.name);
}

/** Whether `folder` still holds the project `projectId`. */
async function stillHolds(context: PageContext, folder: string, projectId: string): Promise<boolean> {
  return readStoredProject(context, folder, { projectId }).then(
    () => true,
    () => false,
  );
}

/**
 * Loads a project folder (or its project.json), builds and repairs the document, writes a
 * repair before anything is shown, then makes it the open project and shows it. A change
 * of the open project not on disk yet is written first, so that reopening the same project
 * reads it back; when it cannot be, the user is asked before it is lost. Resolves to
 * whether it opened; a failure is shown in the toast and leaves the page as it was.
 */
export async function openProject(context: PageContext, path: string, hooks: OpenProjectHooks = {}): Promise<boolean> {
  try {
    const unwritten = await writePendingChange(context);
    // A change of this project still pending is written before it is read.
    const storedChange = await writeStoredPending(context, folderOf(path));
    const loaded = await readStoredProject(context, path);
    const built = documentFromStored(loaded.stored, context.fresh);
    const refusal = hooks.refuse?.(built);
    if (refusal) {
      showToast(context, refusal);
      return false;
    }
    if (!(await makeWayFor(context, loaded, built, unwritten, storedChange))) return false;
    const document = repairStuckVersions(built);
    let storedDigest = loaded.digest;
    if (document !== built) {
      storedDigest = (await writeDocument(context, { folder: loaded.folder, document, srtText: loaded.srtText, storedDigest })).digest;
    }
    const project = { document, folder: loaded.folder, srtText: loaded.srtText, storedDigest };
    if (hooks.screen === 'current') {
      const { visionText, targetDurationMinutes } = openingView(document);
      context.store.update({ project, visionText, targetDurationMinutes, projectMenuPath: null });
      return true;
    }
    const view = openingView(document);
    context.store.update({
      project,
      selectedModel: document.transcriberModel === 'large-v3' ? 'large-v3' : 'large-v3-turbo',
      visionText: view.visionText,
      targetDurationMinutes: view.targetDurationMinutes,
      expandedVersions: view.expandedVersions,
      screen: view.screen,
    });
    rememberRecentProject(context, { name: document.name, path: loaded.folder, openedAt: context.fresh.now() });
    const request = document.storyRequest;
    if (request?.serverJobId) {
      hooks.resumeStoryRequest?.(document, loaded.folder, loaded.srtText);
    }
    return true;
  } catch (error) {
    toastError(context, error);
    return false;
  }
}
