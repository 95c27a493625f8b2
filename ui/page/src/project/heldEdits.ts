// Each change the page has not written yet is handed to Orvane's own process as it is made,
// where it is kept in memory only (no disk write, so a key press costs little). However
// Orvane then ends, it writes that document itself: into the project, or as a kept copy
// when the project cannot take it. That holds when the page's process ends with Orvane's
// (Ctrl+C in a terminal, a logout) or never answers the closing request. What Orvane holds
// follows the page's record of what is pending (./pendingChanges.ts): a write holding the
// change lets it go, and so does giving the change up. Text typed into a field and not yet
// committed (a passage time, a version title) is handed over as its commit would make the
// document, so that an ending without the page still keeps it.
import { perPage, type PageContext } from '../core';
import type { ProjectDocument } from '../model';
import { projectCommands } from './commands';
import { safeFileName } from './document';
import { nextRevision, pendingChange, pendingRevision, watchPendingChanges } from './pendingChanges';
import { handOverFailed, transcriptToHandOver } from './transcriptsKnown';

/** What committing a field's typed text would do to the document. */
export type Draft = (document: ProjectDocument) => ProjectDocument;

interface PageHandOver {
  watching: boolean;
  /** The field being typed into, as its commit would change the document; null while none is. */
  draft: Draft | null;
  /** The revision the draft was last handed over with. */
  draftRevision: number;
}

const handOverOf = perPage<PageHandOver>(() => ({ watching: false, draft: null, draftRevision: 0 }));

function hold(context: PageContext, folder: string, document: ProjectDocument, srtText: string, storedDigest: string | undefined, revision: number): void {
  const transcript = transcriptToHandOver(context, folder, srtText);
  projectCommands(context.shell)
    .holdProjectEdit({
      folder,
      projectName: safeFileName(document.name),
      document,
      ...(transcript === undefined ? {} : { srtText: transcript }),
      ...(storedDigest === undefined ? {} : { storedDigest }),
      revision,
    })
    .catch(() => {
      // A page outside Orvane has nobody to hand it to: its own save is all there is. The
      // transcript goes again with the next hand-over, in case it was this one that failed.
      handOverFailed(context, folder);
    });
}

function release(context: PageContext, folder: string, upToRevision: number): void {
  projectCommands(context.shell)
    .releaseProjectEdit(folder, upToRevision)
    .catch(() => {
      // Nothing is held outside Orvane.
    });
}

// Hands over the open project's document with its field being typed into, or the pending
// change as it stands.
function handOverOpenDocument(context: PageContext, revision: number): void {
  const open = context.store.get().project;
  if (!open || open.folder === null) return;
  const { draft } = handOverOf(context.store);
  const change = pendingChange(context);
  const document = draft ? draft(open.document) : open.document;
  if (!draft && !change) return;
  hold(context, open.folder, document, open.srtText, open.storedDigest, revision);
}

/** Keeps Orvane's own process holding what the page has pending, for the page's lifetime. */
export function handOverPendingChanges(context: PageContext): void {
  const handOver = handOverOf(context.store);
  if (handOver.watching) return;
  handOver.watching = true;
  watchPendingChanges(context, (event) => {
    if (event.kind === 'pending') {
      const { change } = event;
      if (change.folder === null) return;
      const open = context.store.get().project;
      const isOpen = open !== null && open.document.id === change.projectId && open.folder === change.folder;
      if (isOpen && handOver.draft) handOverOpenDocument(context, event.revision);
      else hold(context, change.folder, change.document, change.srtText, change.storedDigest, event.revision);
    } else if (event.kind === 'dropped' && event.folder !== null && event.held === 'release') {
      release(context, event.folder, Math.max(event.revision, handOver.draftRevision));
    }
  });
}

/**
 * The revision a write of the open document tells Orvane it holds: while a field's text is
 * handed over and not committed, never that text's, which the write does not hold.
 */
export function revisionWithoutDraft(context: PageContext, revision: number): number {
  const { draft, draftRevision } = handOverOf(context.store);
  return draft ? Math.min(revision, draftRevision - 1) : revision;
}

/**
 * The field being typed into would change the open document as `draft` does once committed;
 * null when it is committed or left without a change. Each call hands the document over.
 */
export function holdDraft(context: PageContext, draft: Draft | null): void {
  const handOver = handOverOf(context.store);
  const open = context.store.get().project;
  if (!open || open.folder === null) {
    handOver.draft = null;
    return;
  }
  const wasDrafting = handOver.draft !== null;
  handOver.draft = draft;
  if (draft) {
    handOver.draftRevision = nextRevision();
    handOverOpenDocument(context, handOver.draftRevision);
  } else if (wasDrafting) {
    // Left without a change: Orvane holds what is pending again, or nothing.
    if (pendingChange(context)) handOverOpenDocument(context, Math.max(pendingRevision(context), nextRevision()));
    else release(context, open.folder, handOver.draftRevision);
  }
}
