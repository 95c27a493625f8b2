// Work that runs in the background (a transcription, a story request, a timing pass)
// belongs to the project that started it. When it ends, its result goes into that
// project: into the open document when that project is still the open one, else into
// its stored folder (load, apply the work's own members, save). It never lands in
// another project and is never dropped because the user moved on.
import { toastError, type PageContext } from '../core';
import type { OpenProject, ProjectDocument } from '../model';
import { trackWrite } from './commands';
import { holdUnwrittenChange } from './handEdits';
import { saveRevision } from './pendingChanges';
import { forgetStoredPending, inFolderQueue, updateStoredProjectInQueue, writeDocument } from './projectWrite';
import { SAVING_LEAD } from './storedShape';

export interface WorkOwner {
  /** The document `id` of the project that started the work. */
  projectId: string;
  /** Where that project was stored when the work started; empty when it had no folder yet. */
  folder: string;
}

/** Sets the work's own members on a document; everything else must be left as it is. */
export type ApplyWork = (document: ProjectDocument) => ProjectDocument;

export interface SaveWorkOptions {
  /** The transcript the work leaves behind; without it the project keeps its own. */
  srtText?: string;
  /** Hears why a save failed (besides the toast), for work that records the failure itself. */
  onFailure?(error: unknown): void;
  /** The document keeps its `updatedAt` as it stands instead of taking the time of the save. */
  keepUpdatedAt?: boolean;
  /**
   * A failed save takes the work back out of the open document, so that it holds what the
   * disk holds and no later save writes the work unasked (a story result whose failure is
   * recorded and tried again).
   */
  takeBackOnFailure?: boolean;
}

/**
 * Whether `open` is the project that started the work: the same document id in the same
 * folder. A copy of a project folder keeps the id, so the id alone would take another
 * project's work; a project that had no folder when the work started got its folder from
 * Orvane's own first save.
 */
export function isWorkOwner(open: OpenProject, owner: WorkOwner): boolean {
  return open.document.id === owner.projectId && (owner.folder === '' || open.folder === null || open.folder === owner.folder);
}

function openOwnedProject(context: PageContext, owner: WorkOwner) {
  const open = context.store.get().project;
  return open && isWorkOwner(open, owner) ? open : null;
}

// A write of the open document, the user's pending changes with it: carries the digest the
// open document came from, and lets go of what the page handed over up to it.
async function writeOpen(context: PageContext, open: OpenProject, folder: string, options: SaveWorkOptions): Promise<boolean> {
  try {
    await writeDocument(context, {
      folder,
      document: open.document,
      srtText: open.srtText,
      ...(open.storedDigest === undefined ? {} : { storedDigest: open.storedDigest }),
      heldRevision: saveRevision(),
    });
    return true;
  } catch (error) {
    toastError(context, error);
    options.onFailure?.(error);
    return false;
  }
}

function appliedWork(context: PageContext, document: ProjectDocument, apply: ApplyWork, options: SaveWorkOptions): ProjectDocument {
  const applied = apply(document);
  return options.keepUpdatedAt ? applied : ({ ...applied, updatedAt: context.fresh.now() } as ProjectDocument);
}

/**
 * `current` with the members that the work changed from `before` to `after` set back to
 * their values in `before`. A member changed again since the work was applied keeps its
 * newer value.
 */
function withoutWork(current: ProjectDocument, before: ProjectDocument, after: ProjectDocument): ProjectDocument {
  const restored: Record<string, unknown> = { ...current };
  for (const member of new Set([...Object.keys(before), ...Object.keys(after)])) {
    if (after[member] === before[member] || current[member] !== after[member]) continue;
    if (member in before) restored[member] = before[member];
    else delete restored[member];
  }
  return restored as ProjectDocument;
}

function takeBackWork(context: PageContext, owner: WorkOwner, before: OpenProject, after: OpenProject): void {
  const open = openOwnedProject(context, owner);
  if (!open) return;
  const document = withoutWork(open.document, before.document, after.document);
  const srtText = open.srtText === after.srtText ? before.srtText : open.srtText;
  context.store.update({ project: { ...open, document, srtText } });
}

/** Applies the work to the open document in memory (synchronously) and starts its save. */
function applyToOpenProject(
  context: PageContext,
  owner: WorkOwner,
  apply: ApplyWork,
  options: SaveWorkOptions,
): Promise<boolean> | null {
  const open = openOwnedProject(context, owner);
  if (!open) return null;
  const document = appliedWork(context, open.document, apply, options);
  const srtText = options.srtText ?? open.srtText;
  const applied = { ...open, document, srtText };
  context.store.update({ project: applied });
  return writeOpen(context, applied, open.folder ?? owner.folder, options).then((saved) => {
    if (saved) return true;
    if (options.takeBackOnFailure) takeBackWork(context, owner, open, applied);
    else if (openOwnedProject(context, owner)) holdUnwrittenChange(context);
    return false;
  });
}

async function applyToStoredProject(
  context: PageContext,
  owner: WorkOwner,
  apply: ApplyWork,
  options: SaveWorkOptions,
): Promise<boolean> {
  let saved: boolean;
  try {
    saved = await updateStoredProjectInQueue(context, {
      projectId: owner.projectId,
      folder: owner.folder,
      // The work is applied to the stored document as it stands, so it gets the check that
      // opening gives it: a member of the wrong type is reported, never built upon.
      lead: SAVING_LEAD,
      change: (stored) => appliedWork(context, stored, apply, options),
      ...(options.srtText === undefined ? {} : { srtText: options.srtText }),
    }).then(() => true);
  } catch (error) {
    // The change stays pending and handed over (./projectWrite.ts): an ending still writes it.
    toastError(context, error);
    options.onFailure?.(error);
    saved = false;
  }
  // Opened while it was being read or written: the open copy may have been read before the
  // write landed, and its next save would undo the work. The open document holds it now,
  // pending with the user's own changes when its write failed.
  const whileWriting = applyToOpenProject(context, owner, apply, options);
  if (!whileWriting) return saved;
  if (!saved) forgetStoredPending(context, owner.folder);
  return (await whileWriting) && saved;
}

/**
 * Puts the result of background work into the project that started it and saves that
 * project. Resolves to whether the save succeeded; a failure is shown in the toast and
 * never rejects. The open document changes before this returns its promise, so callers
 * may update the screen right after the call.
 */
export function saveWorkIntoProject(
  context: PageContext,
  owner: WorkOwner,
  apply: ApplyWork,
  options: SaveWorkOptions = {},
): Promise<boolean> {
  const atOnce = applyToOpenProject(context, owner, apply, options);
  if (atOnce) return atOnce;
  // Counted as a write from the start, its read included, so that the close waits for it.
  return trackWrite(
    context.shell,
    inFolderQueue(context, owner.folder, () => {
      // Opened while an earlier result for the same folder was being written.
      return applyToOpenProject(context, owner, apply, options) ?? applyToStoredProject(context, owner, apply, options);
    }),
  );
}
