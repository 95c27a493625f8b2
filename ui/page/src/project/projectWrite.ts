// The one way the page writes a project.json (with its transcript). Every writer goes
// through `writeDocument`: the open document's saves, work results, a stored project's
// write-back, the rename, a new interview. It sends the digest of the project.json the
// document came from, so a write over another writer's change is refused, and moves that
// digest on after each write of the open document, so that Orvane's own writes never look
// like someone else's. `readStoredProject` is the one reading of a stored project, and
// `updateStoredProject` the change of a project that is not open: read, change, write, one
// after another per folder; a change whose write fails stays pending here and is handed to
// Orvane's own process, which writes it (or keeps it as a copy) however Orvane ends.
import { perPage, valid, type PageContext } from '../core';
import type { ProjectDocument } from '../model';
import { projectCommands, type SavedProject } from './commands';
import { safeFileName } from './document';
import { revisionWithoutDraft } from './heldEdits';
import { keptCopyContained } from './keptCopies';
import {
  movePendingDigest,
  nextRevision,
  noteSaveFailed,
  noteWritten,
  pendingChange,
  saveRevision,
  type PendingChange,
} from './pendingChanges';
import { readStoredDocument } from './storedShape';
import { diskHoldsTranscript, transcriptOnDisk } from './transcriptsKnown';

export interface DocumentWrite {
  /** The folder to rewrite; null makes a new folder in the default Projects folder. */
  folder: string | null;
  /** Written as it is, `updatedAt` included. */
  document: ProjectDocument;
  srtText: string;
  /** The digest of the project.json the document came from; none only for a new folder. */
  storedDigest?: string;
  /**
   * Set by the writes of the open document (and of a change pending for a project that
   * is no longer open): the page's revision it copied. Whatever was pending and handed over
   * up to it is written once the write lands.
   */
  heldRevision?: number;
}

/** Writes the document; answers its folder and the digest of the project.json written. Rejects with the command's text. */
export async function writeDocument(context: PageContext, write: DocumentWrite): Promise<SavedProject> {
  const { document, heldRevision } = write;
  let saved: SavedProject;
  try {
    saved = await projectCommands(context.shell).writeProjectWithDigest({
      existingFolder: write.folder,
      projectName: safeFileName(document.name),
      document,
      ...(diskHoldsTranscript(context, write.folder, write.srtText) ? {} : { srtText: write.srtText }),
      ...(write.storedDigest === undefined ? {} : { storedDigest: write.storedDigest }),
      ...(heldRevision === undefined ? {} : { heldRevision: revisionWithoutDraft(context, heldRevision) }),
    });
  } catch (error) {
    if (heldRevision !== undefined) noteSaveFailed(context, document.id, write.folder, error);
    throw error;
  }
  if (heldRevision !== undefined) {
    noteWritten(context, document.id, write.folder ?? saved.folder, heldRevision);
    movePendingDigest(context, document.id, saved.folder, saved.digest);
    moveOpenDigest(context, document.id, write.folder, saved);
  }
  transcriptOnDisk(context, saved.folder, write.srtText);
  keptCopyContained(context, saved.folder, heldRevision);
  return saved;
}

// The open project's copy of the digest follows every write of its own document, and a first
// save gives it its folder. Another project opened meanwhile keeps its own.
function moveOpenDigest(context: PageContext, projectId: string, folder: string | null, saved: SavedProject): void {
  const open = context.store.get().project;
  if (!open || open.document.id !== projectId) return;
  if (open.folder !== saved.folder && !(open.folder === null && folder === null)) return;
  context.store.update({ project: { ...open, folder: saved.folder, storedDigest: saved.digest } });
}

/** A stored project as read from its folder: the document as stored, passed through the shape check. */
export interface StoredProject {
  folder: string;
  /** Every stored member as it is; opening's completions are made by `documentFromStored`. */
  stored: Record<string, unknown>;
  srtText: string;
  /** The digest of the project.json as read. */
  digest: string;
}

export const NOT_THIS_PROJECT = 'The project folder no longer holds this project.';

// The id a stored manifest names; a manifest of another shape names none.
const MANIFEST_ID = valid.orEmpty(valid.objectOnly({ id: valid.anything }));

/**
 * Reads the project at `path` (its folder or its project.json) and checks its shape; with
 * `projectId`, refuses a folder that holds another project. `lead` starts the text of a
 * member of the wrong type (opening's own by default).
 */
export async function readStoredProject(
  context: PageContext,
  path: string,
  options: { projectId?: string; lead?: string } = {},
): Promise<StoredProject> {
  const loaded = await projectCommands(context.shell).readProject(path);
  if (options.projectId !== undefined && MANIFEST_ID.validate(loaded.manifest).id !== options.projectId) {
    throw new Error(NOT_THIS_PROJECT);
  }
  const stored = options.lead === undefined ? readStoredDocument(loaded.manifest) : readStoredDocument(loaded.manifest, options.lead);
  transcriptOnDisk(context, loaded.projectPath, loaded.srtText);
  return { folder: loaded.projectPath, stored, srtText: loaded.srtText, digest: loaded.digest };
}

// Changes of stored (not open) projects run one after another per folder, so that two of
// them never read the same old copy and overwrite each other.
const folderQueues = perPage(() => new Map<string, Promise<unknown>>());

/** Runs `work` once every earlier queued work on `folder` has ended. */
export function inFolderQueue<T>(context: PageContext, folder: string, work: () => Promise<T>): Promise<T> {
  const queues = folderQueues(context.store);
  const previous = queues.get(folder) ?? Promise.resolve();
  const next = previous.then(work, work);
  const settled = next.catch(() => undefined);
  queues.set(folder, settled);
  void settled.then(() => {
    if (queues.get(folder) === settled) queues.delete(folder);
  });
  return next;
}

/** A change of a stored project whose write failed: kept here and by Orvane until a write takes it. */
export interface StoredPending {
  projectId: string;
  folder: string;
  document: ProjectDocument;
  srtText: string;
  storedDigest: string;
  /** The revision it was handed over with. */
  revision: number;
  failure: unknown;
}

const storedPendingOf = perPage(() => new Map<string, StoredPending>());

/** The changes of stored projects that could not be written yet. */
export function storedPendingChanges(context: PageContext): StoredPending[] {
  return [...storedPendingOf(context.store).values()];
}

/** Forgets the stored change of `folder` (it was written, kept as a copy or given up). */
export function forgetStoredPending(context: PageContext, folder: string): void {
  storedPendingOf(context.store).delete(folder);
}

export interface StoredChange {
  /** The document `id` of the project the change is for; none takes whichever project the folder holds. */
  projectId?: string;
  folder: string;
  /** Makes the new document from the stored one (or from its change still pending). */
  change(document: ProjectDocument): ProjectDocument;
  /** The transcript it leaves; without it the project keeps its own. */
  srtText?: string;
  /** Starts the text of a stored member of the wrong type. */
  lead?: string;
}

/**
 * Changes a project that is not open and writes it, after every earlier queued change of
 * its folder. A change still pending for the folder is built upon, not the older copy on
 * disk. A failed write keeps the new document pending (and handed over) and rejects with
 * the write's text.
 */
export function updateStoredProject(context: PageContext, request: StoredChange): Promise<SavedProject> {
  return inFolderQueue(context, request.folder, () => updateStoredProjectInQueue(context, request));
}

/** `updateStoredProject` for a caller already running in the folder's queue. */
export async function updateStoredProjectInQueue(context: PageContext, request: StoredChange): Promise<SavedProject> {
  const stored = storedPendingOf(context.store).get(request.folder);
  const pending = stored && (request.projectId === undefined || stored.projectId === request.projectId) ? stored : undefined;
  const base =
    pending
      ? { folder: pending.folder, document: pending.document, srtText: pending.srtText, digest: pending.storedDigest }
      : await readForChange(context, request);
  const document = request.change(base.document);
  const srtText = request.srtText ?? base.srtText;
  try {
    const saved = await writeDocument(context, { folder: base.folder, document, srtText, storedDigest: base.digest });
    if (pending) {
      void releaseHeld(context, base.folder, pending.revision);
      forgetStoredPending(context, base.folder);
    }
    return saved;
  } catch (error) {
    keepStoredPending(context, { projectId: document.id, folder: base.folder, document, srtText, storedDigest: base.digest }, error);
    throw error;
  }
}

async function readForChange(context: PageContext, request: StoredChange) {
  const loaded = await readStoredProject(context, request.folder, {
    ...(request.projectId === undefined ? {} : { projectId: request.projectId }),
    ...(request.lead === undefined ? {} : { lead: request.lead }),
  });
  // Members that opening would fill in stay absent: the change sets only its own.
  return { folder: loaded.folder, document: loaded.stored as ProjectDocument, srtText: loaded.srtText, digest: loaded.digest };
}

function keepStoredPending(
  context: PageContext,
  change: Omit<StoredPending, 'revision' | 'failure'>,
  failure: unknown,
): void {
  const revision = nextRevision();
  storedPendingOf(context.store).set(change.folder, { ...change, revision, failure });
  projectCommands(context.shell)
    .holdProjectEdit({
      folder: change.folder,
      projectName: safeFileName(change.document.name),
      document: change.document,
      srtText: change.srtText,
      storedDigest: change.storedDigest,
      revision,
    })
    .catch(() => {
      // A page outside Orvane has nobody to hand it to; it stays pending here.
    });
}

function releaseHeld(context: PageContext, folder: string, upToRevision: number): Promise<void> {
  return projectCommands(context.shell)
    .releaseProjectEdit(folder, upToRevision)
    .catch(() => {
      // Nothing was held (a page outside Orvane): nothing to let go of.
    });
}

/**
 * Tries the pending change of the stored project in `folder` again (before it opens, and
 * when Orvane is to end). Resolves to the failure when it still cannot be written, else null.
 */
export async function writeStoredPending(context: PageContext, folder: string): Promise<StoredPending | null> {
  const pending = storedPendingOf(context.store).get(folder);
  if (!pending) return null;
  try {
    await updateStoredProject(context, { projectId: pending.projectId, folder, change: (document) => document });
    return null;
  } catch {
    return storedPendingOf(context.store).get(folder) ?? null;
  }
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
  try {
    await writeDocument(context, {
      folder: change.folder,
      document: { ...change.document, updatedAt: context.fresh.now() },
      srtText: change.srtText,
      ...(change.storedDigest === undefined ? {} : { storedDigest: change.storedDigest }),
      heldRevision: saveRevision(),
    });
  } catch (error) {
    return { kind: 'failed', change, error };
  }
  return { kind: 'written' };
}
