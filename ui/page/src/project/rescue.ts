// The kept copy of a project: the document Orvane could not write into the project folder
// (./heldEdits.ts, ./unsavedQuestion.ts). When that project opens next, the page offers it,
// wherever the project is by then: a copy kept for a folder that has moved or gone belongs
// to the project with the same id. Restoring makes it the open document, to be saved as any
// change is; the copy goes once a save holds it (./keptCopies.ts). When the project changed
// since the copy's document was read, the offer says that restoring replaces that change.
import { defineSlice, toastError, type PageContext } from '../core';
import type { ProjectDocument } from '../model';
import { projectCommands } from './commands';
import { editProject, saveHandEditsNow } from './handEdits';
import { noteKeptCopy } from './keptCopies';
import { documentFromStored, openingView } from './open';
import { pendingRevision } from './pendingChanges';
import { readStoredDocument } from './storedShape';

export interface RescueOffer {
  /** The open project's folder, which the restored document goes into. */
  folder: string;
  /** The folder the copy was kept for: the same, or where the project was before it moved. */
  copyFolder: string;
  projectName: string;
  /** Why the project folder did not take it, as the save said. */
  reason: string;
  /** Whether the project changed since the kept document was read: restoring would replace that change. */
  changedSince: boolean;
  document: ProjectDocument;
  /** Absent when the copy holds none: the open project's transcript stays. */
  srtText?: string;
}

export const rescueOffer = defineSlice<{ offer: RescueOffer | null }>(() => ({ offer: null }));

/** The offer's text. */
export function rescueOfferText(offer: Pick<RescueOffer, 'projectName' | 'reason' | 'changedSince'>): string {
  const kept = `Orvane could not save your latest changes to “${offer.projectName}” when it closed (${offer.reason}), and kept them.`;
  if (!offer.changedSince) return kept;
  return `${kept} The project has changed since then: restoring replaces those changes with the kept ones.`;
}

function isOpen(context: PageContext, offer: Pick<RescueOffer, 'folder' | 'document'>): boolean {
  const open = context.store.get().project;
  return open?.folder === offer.folder && open.document.id === offer.document.id;
}

/** Offers the kept copy of the open project, if Orvane kept one for it here or where it was before. */
export async function offerRescuedEdit(context: PageContext, folder: string): Promise<void> {
  const open = context.store.get().project;
  if (!open || open.folder !== folder) return;
  const commands = projectCommands(context.shell);
  // Looking is a side step of opening: a copy that cannot be read (or a shell that keeps
  // none) leaves the project as it opened, and the toast to what the opening said.
  const rescued = await commands.rescuedProjectEdit(folder, open.document.id).catch(() => null);
  if (!rescued) return;
  let document: ProjectDocument;
  try {
    document = documentFromStored(readStoredDocument(JSON.parse(rescued.manifestJson)), context.fresh);
  } catch (error) {
    toastError(context, error);
    return;
  }
  // A copy kept for another project that had this folder once is not this one's.
  if (!isOpen(context, { folder, document })) return;
  const storedDigest = context.store.get().project?.storedDigest;
  const changedSince = rescued.storedDigest !== undefined && storedDigest !== undefined && rescued.storedDigest !== storedDigest;
  rescueOffer.of(context).update({
    offer: { folder, copyFolder: rescued.folder, projectName: document.name, reason: rescued.reason, changedSince, document, ...(rescued.srtText === undefined ? {} : { srtText: rescued.srtText }) },
  });
}

/** Makes the kept document the open one and saves it; the copy goes once a save holds it. */
export async function restoreRescuedEdit(context: PageContext): Promise<void> {
  const { offer } = rescueOffer.of(context).get();
  rescueOffer.of(context).update({ offer: null });
  const open = context.store.get().project;
  if (!offer || !open || !isOpen(context, offer)) return;
  const view = openingView(offer.document);
  context.store.update({
    project: { ...open, document: offer.document, srtText: offer.srtText ?? open.srtText },
    visionText: view.visionText,
    targetDurationMinutes: view.targetDurationMinutes,
    expandedVersions: view.expandedVersions,
  });
  // Through the hand edits' path: handed over, retried, and asked about at a close.
  editProject(context, {});
  noteKeptCopy(context, offer.folder, offer.copyFolder, pendingRevision(context));
  await saveHandEditsNow(context);
}

/** Removes the kept copy the offer shows. */
export async function discardRescuedEdit(context: PageContext): Promise<void> {
  const { offer } = rescueOffer.of(context).get();
  if (!offer) return;
  rescueOffer.of(context).update({ offer: null });
  try {
    await projectCommands(context.shell).discardRescuedProjectEdit(offer.copyFolder);
  } catch (error) {
    toastError(context, error);
  }
}
