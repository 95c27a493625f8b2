// The page's one record of a change to the open project that is not on disk yet: a hand
// edit waiting for the user to pause, an edit saved at once whose save failed, work whose
// write into the open document failed. Every save of that project reports here when it
// landed, and the record ends once a save has written everything it holds. Whoever must
// know what is unwritten (the close, the opening of another project) reads it here or
// follows it with `watchPendingChanges`.
import { perPage, type PageContext } from '../core';
import type { OpenProject, ProjectDocument } from '../model';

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
  | { kind: 'pending'; change: PendingChange; revision: number }
  | { kind: 'written'; projectId: string; folder: string | null }
  | { kind: 'dropped'; projectId: string; folder: string | null; revision: number; held: HeldAfterDrop };

/**
 * What Orvane's own process does with a change the page gives up: let it go too (it is kept
 * as a copy, or the user chose to lose it), or go on holding it, so that an ending still
 * writes it into its project or keeps a copy (the page could keep it nowhere).
 */
export type HeldAfterDrop = 'release' | 'keep-held';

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

/** A revision newer than every one before: a change made now. */
export function nextRevision(): number {
  return ++revisions;
}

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
    const changed = change.document !== open.document || change.srtText !== open.srtText;
    if (!changed && change.folder === open.folder) {
      // Only the digest moved on (a write landed): nothing new to announce.
      if (change.storedDigest !== open.storedDigest) record.change = changeOf(open);
      return;
    }
    record.change = changeOf(open);
    // A change of the document itself is newer than any save that took its copy before it.
    if (changed) record.revision = nextRevision();
    emit(context, { kind: 'pending', change: record.change, revision: record.revision });
  });
}

/** The open project has a change that is not on disk yet. */
export function notePending(context: PageContext): void {
  const open = context.store.get().project;
  if (!open) return;
  followOpenDocument(context);
  const pending = pendingOf(context.store);
  const earlier = pending.record;
  // The change was followed into the record as it was made (and announced with a newer revision).
  if (earlier && earlier.change.document === open.document && earlier.change.srtText === open.srtText && earlier.change.folder === open.folder) return;
  const record: PendingRecord = { change: changeOf(open), revision: nextRevision() };
  if (earlier && isPendingFor(earlier.change, open.document.id, open.folder)) record.failure = earlier.failure;
  pending.record = record;
  emit(context, { kind: 'pending', change: record.change, revision: record.revision });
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

/**
 * A write of the pending project's document landed as `digest`: a change still pending
 * afterwards goes on from there, so its own next write is not taken for another writer's.
 */
export function movePendingDigest(context: PageContext, projectId: string, folder: string, digest: string): void {
  const { record } = pendingOf(context.store);
  if (record && isPendingFor(record.change, projectId, folder)) record.change = { ...record.change, storedDigest: digest };
}

/** A save of the project failed: the change stays pending, and remembers why. */
export function noteSaveFailed(context: PageContext, projectId: string, folder: string | null, error: unknown): void {
  const { record } = pendingOf(context.store);
  if (record && isPendingFor(record.change, projectId, folder)) record.failure = error;
}

/**
 * The pending change is given up; with `change`, only while the pending change is still that
 * project's (a newer project's change made meanwhile stays).
 */
export function dropPending(
  context: PageContext,
  change?: Pick<PendingChange, 'projectId' | 'folder'>,
  held: HeldAfterDrop = 'release',
): void {
  const pending = pendingOf(context.store);
  const { record } = pending;
  if (!record) return;
  if (change && (record.change.projectId !== change.projectId || record.change.folder !== change.folder)) return;
  pending.record = null;
  emit(context, { kind: 'dropped', projectId: record.change.projectId, folder: record.change.folder, revision: record.revision, held });
}

/** Calls `listener` with every pending change and its end, for the page's lifetime or until the function returned is called. */
export function watchPendingChanges(context: PageContext, listener: Listener): () => void {
  const { listeners } = pendingOf(context.store);
  listeners.add(listener);
  return () => void listeners.delete(listener);
}
