// The page's one record of a change to the open project that is not on disk yet: a hand
// edit waiting for the user to pause, an edit saved at once whose save failed, work whose
// write into the open document failed. Every save of that project reports here when it
// landed, and the record ends once a save has written everything it holds. Whoever must
// know what is unwritten (the close, the opening of another project) reads it here or
// follows it with `watchPendingChanges`.
import { perPage, type PageContext } from '../core';
import type { OpenProject, ProjectDocument } from '../model';
import { projectCommands } from './commands';
import { safeFileName } from './document';

/** What is not on disk yet: the whole document of one project as it stands in the page. */
export interface PendingChange {
  projectId: string;
  /** The project's folder; null before its first save gave it one. */
  folder: string | null;
  document: ProjectDocument;
  srtText: string;
  /** The digest of the project.json the document came from: another writer's change since is not saved over. */
  storedDigest?: string;
}

/**
 * `pending`: the project has a change not on disk, and this is its document now (sent again
 * each time the document changes while it is pending). `written`: a save stored all of it.
 * `dropped`: it was given up (the user chose to open a project over it, or it could not be
 * written when another project took its place).
 */
export type PendingEvent =
  | { kind: 'pending'; change: PendingChange }
  | { kind: 'written' | 'dropped'; projectId: string; folder: string | null };

interface PendingRecord {
  change: PendingChange;
  /** The revision of the newest change in it; a save that began at or after it stores it all. */
  revision: number;
  /** Why its last save failed, while it has failed. */
  failure?: unknown;
}

type Listener = (event: PendingEvent) => void;

interface PagePending {
  /** The change not on disk yet; null while there is none. */
  record: PendingRecord | null;
  listeners: Set<Listener>;
  /** Whether later changes of the open document are followed yet. */
  following: boolean;
}

// Each page's change not on disk yet, and who follows it.
const pendingOf = perPage<PagePending>(() => ({ record: null, listeners: new Set(), following: false }));

// Counts changes across the page's lifetime, so that a save can tell whether a change was
// made after it took its copy of the document.
let revisions = 0;

/** Whether the project (`projectId`, `folder`) is the one the change belongs to; a folder not known yet matches any. */
export function isPendingFor(change: Pick<PendingChange, 'projectId' | 'folder'>, projectId: string, folder: string | null): boolean {
  return change.projectId === projectId && (change.folder === null || folder === null || change.folder === folder);
}

function emit(context: PageContext, event: PendingEvent): void {
  for (const listener of [...pendingOf(context.store).listeners]) listener(event);
}

function changeOf(open: OpenProject): PendingChange {
  return {
    projectId: open.document.id,
    folder: open.folder,
    document: open.document,
    srtText: open.srtText,
    ...(open.storedDigest === undefined ? {} : { storedDigest: open.storedDigest }),
  };
}

// While a change is pending, later changes of the same open document (work applied to it, a
// first save giving it its folder) belong to what is unwritten.
function followOpenDocument(context: PageContext): void {
  const pending = pendingOf(context.store);
  if (pending.following) return;
  pending.following = true;
  context.store.subscribe(() => {
    const { record } = pending;
    const open = context.store.get().project;
    if (!record || !open || !isPendingFor(record.change, open.document.id, open.folder)) return;
    const { change } = record;
    if (change.document === open.document && change.srtText === open.srtText && change.folder === open.folder) return;
    record.change = changeOf(open);
    emit(context, { kind: 'pending', change: record.change });
  });
}

/** The open project has a change that is not on disk yet. */
export function notePending(context: PageContext): void {
  const open = context.store.get().project;
  if (!open) return;
  followOpenDocument(context);
  const pending = pendingOf(context.store);
  const earlier = pending.record;
  const record: PendingRecord = { change: changeOf(open), revision: ++revisions };
  if (earlier && isPendingFor(earlier.change, open.document.id, open.folder)) record.failure = earlier.failure;
  pending.record = record;
  emit(context, { kind: 'pending', change: record.change });
}

/** The change not on disk yet, if there is one. */
export function pendingChange(context: PageContext): PendingChange | null {
  return pendingOf(context.store).record?.change ?? null;
}

/** The revision of the newest pending change; 0 when nothing is pending. */
export function pendingRevision(context: PageContext): number {
  return pendingOf(context.store).record?.revision ?? 0;
}

/** Why the pending change's last save failed; undefined while none has. */
export function pendingFailure(context: PageContext): unknown {
  return pendingOf(context.store).record?.failure;
}

/** Taken by a save when it takes its copy of the document, and handed back to `noteWritten`. */
export function saveRevision(): number {
  return revisions;
}

/** A save of the project (`projectId` into `folder`) that began at `revision` has landed. */
export function noteWritten(context: PageContext, projectId: string, folder: string | null, revision: number): void {
  const pending = pendingOf(context.store);
  const { record } = pending;
  if (!record || !isPendingFor(record.change, projectId, folder) || record.revision > revision) return;
  pending.record = null;
  emit(context, { kind: 'written', projectId: record.change.projectId, folder: record.change.folder ?? folder });
}

/** A save of the project failed: the change stays pending, and remembers why. */
export function noteSaveFailed(context: PageContext, projectId: string, folder: string | null, error: unknown): void {
  const { record } = pendingOf(context.store);
  if (record && isPendingFor(record.change, projectId, folder)) record.failure = error;
}

/** The pending change is given up. */
export function dropPending(context: PageContext): void {
  const pending = pendingOf(context.store);
  const { record } = pending;
  if (!record) return;
  pending.record = null;
  emit(context, { kind: 'dropped', projectId: record.change.projectId, folder: record.change.folder });
}

/** Calls `listener` with every pending change and its end, for the page's lifetime or until the function returned is called. */
export function watchPendingChanges(context: PageContext, listener: Listener): () => void {
  const { listeners } = pendingOf(context.store);
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

export type PendingWrite = { kind: 'nothing' | 'written' } | { kind: 'failed'; change: PendingChange; error: unknown };

/**
 * Writes the pending change into its own project's folder, whichever project is open.
 * Settles to `written`, `failed` (the change stays pending) or `nothing` when no change is
 * pending or it has no folder to go to.
 */
export async function writePendingChange(context: PageContext): Promise<PendingWrite> {
  const change = pendingChange(context);
  if (!change || change.folder === null) return { kind: 'nothing' };
  const revision = saveRevision();
  try {
    await projectCommands(context.shell).writeProject({
      existingFolder: change.folder,
      projectName: safeFileName(change.document.name),
      document: { ...change.document, updatedAt: context.fresh.now() },
      srtText: change.srtText,
      storedDigest: change.storedDigest,
    });
  } catch (error) {
    noteSaveFailed(context, change.projectId, change.folder, error);
    return { kind: 'failed', change, error };
  }
  noteWritten(context, change.projectId, change.folder, revision);
  return { kind: 'written' };
}
