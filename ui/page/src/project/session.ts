// The open project: changing it in memory, saving it, opening a stored one, and the
// recent-projects list that follows both.
import { toastError, type PageContext } from '../core';
import type { ProjectDocument, RecentProject } from '../model';
import { projectCommands } from './commands';
import { safeFileName } from './document';
import { documentFromStored, openingView, repairStuckVersions } from './open';
import { noteSaveFailed, noteWritten, saveRevision, writePendingChange } from './pendingChanges';
import { recentProjects, storeRecentProjects, withRecentProject } from './recent';
import { askInWindow, mayOpenOver, type Confirm } from './replacing';
import { readStoredDocument } from './storedShape';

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
  recent.update({ entries: list });
  storeRecentProjects(context.storage, list);
}

/** The recent entry of `path` takes `name`; its place and `openedAt` stay. */
export function renameRecentProject(context: PageContext, path: string, name: string): void {
  const recent = recentProjects.of(context);
  const list = recent.get().entries.map((entry) => (entry.path === path ? { ...entry, name } : entry));
  recent.update({ entries: list });
  storeRecentProjects(context.storage, list);
}

/** Removes the recent entry of `path`, shown and stored. */
export function forgetRecentProject(context: PageContext, path: string): void {
  const recent = recentProjects.of(context);
  const list = recent.get().entries.filter((entry) => entry.path !== path);
  recent.update({ entries: list });
  storeRecentProjects(context.storage, list);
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
  const existingFolder = context.store.get().project?.folder ?? null;
  const storedDigest = context.store.get().project?.storedDigest;
  const revision = saveRevision();
  try {
    const { folder, digest } = await projectCommands(context.shell).writeProjectWithDigest({
      existingFolder,
      projectName: safeFileName(document.name),
      document: { ...document, updatedAt: context.fresh.now() },
      srtText: srtText ?? '',
      ...(storedDigest === undefined ? {} : { storedDigest }),
    });
    noteWritten(context, document.id, existingFolder ?? folder, revision);
    // Another project may have been opened while the save ran; its folder stays its own.
    const open = context.store.get().project;
    if (open && open.document.id === document.id && (open.folder === null || open.folder === folder)) {
      context.store.update({ project: { ...open, folder, storedDigest: digest } });
    }
    rememberRecentProject(context, { name: document.name, path: folder, openedAt: context.fresh.now() });
  } catch (error) {
    noteSaveFailed(context, document.id, existingFolder, error);
    toastError(context, error);
    throw error;
  }
}

export interface OpenProjectHooks {
  /** Takes up the hosted story job of the opened document (called when its request names one). */
  resumeStoryRequest?(document: ProjectDocument, folder: string, srtText: string): void;
  /** Asks whether to open over changes of the open project that cannot be written; the window's own question by default. */
  confirm?: Confirm;
}

/**
 * Loads a project folder (or its project.json), builds and repairs the document, writes a
 * repair before anything is shown, then makes it the open project and shows it. A change
 * of the open project not on disk yet is written first, so that reopening the same project
 * reads it back; when it cannot be, the user is asked before it is lost. Resolves to
 * whether it opened; a failure is shown in the toast and leaves the page as it was.
 */
export async function openProject(context: PageContext, path: string, hooks: OpenProjectHooks = {}): Promise<boolean> {
  const commands = projectCommands(context.shell);
  try {
    const unwritten = await writePendingChange(context);
    const loaded = await commands.readProject(path);
    const built = documentFromStored(readStoredDocument(loaded.manifest), context.fresh);
    if (!mayOpenOver(context, unwritten, built.name, hooks.confirm ?? askInWindow)) return false;
    const document = repairStuckVersions(built);
    let storedDigest = loaded.digest;
    if (document !== built) {
      const repaired = await commands.writeProjectWithDigest({
        existingFolder: loaded.projectPath,
        projectName: document.name,
        document,
        srtText: loaded.srtText,
        storedDigest,
      });
      storedDigest = repaired.digest;
    }
    const view = openingView(document);
    context.store.update({
      project: { document, folder: loaded.projectPath, srtText: loaded.srtText, storedDigest },
      selectedModel: document.transcriberModel === 'large-v3' ? 'large-v3' : 'large-v3-turbo',
      visionText: view.visionText,
      targetDurationMinutes: view.targetDurationMinutes,
      expandedVersions: view.expandedVersions,
      screen: view.screen,
    });
    rememberRecentProject(context, { name: document.name, path: loaded.projectPath, openedAt: context.fresh.now() });
    const request = document.storyRequest;
    if (request?.serverJobId) {
      hooks.resumeStoryRequest?.(document, loaded.projectPath, loaded.srtText);
    }
    return true;
  } catch (error) {
    toastError(context, error);
    return false;
  }
}
