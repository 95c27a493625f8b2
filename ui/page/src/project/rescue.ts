// The rescue copy of a project: the document Orvane could not write into the project folder
// when it last ended (./heldEdits.ts). When that project opens next, the page offers it:
// restoring makes it the open document and saves it; discarding removes the copy.
import { defineSlice, toastError, type PageContext } from '../core';
import type { ProjectDocument } from '../model';
import { projectCommands } from './commands';
import { hasUnwrittenHandEdits, saveHandEditsNow, editProject } from './handEdits';
import { documentFromStored, openingView } from './open';
import { readStoredDocument } from './storedShape';

export interface RescueOffer {
  folder: string;
  projectName: string;
  /** Why the project folder did not take it, as the save said. */
  reason: string;
  document: ProjectDocument;
  srtText: string;
}

export const rescueOffer = defineSlice<{ offer: RescueOffer | null }>(() => ({ offer: null }));

/** The offer's text. */
export function rescueOfferText(offer: Pick<RescueOffer, 'projectName' | 'reason'>): string {
  return `Orvane could not save your latest changes to “${offer.projectName}” when it closed (${offer.reason}), and kept them.`;
}

function isOpen(context: PageContext, offer: Pick<RescueOffer, 'folder' | 'document'>): boolean {
  const open = context.store.get().project;
  return open?.folder === offer.folder && open.document.id === offer.document.id;
}

/** Offers the rescue copy of the open project's folder, if Orvane kept one for this project. */
export async function offerRescuedEdit(context: PageContext, folder: string): Promise<void> {
  const commands = projectCommands(context.shell);
  // Looking is a side step of opening: a copy that cannot be read (or a shell that keeps
  // none) leaves the project as it opened, and the toast to what the opening said.
  const rescued = await commands.rescuedProjectEdit(folder).catch(() => null);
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
  rescueOffer.of(context).update({
    offer: { folder, projectName: document.name, reason: rescued.reason, document, srtText: rescued.srtText },
  });
}

/** Makes the rescued document the open one and saves it; the copy goes once it is written. */
export async function restoreRescuedEdit(context: PageContext): Promise<void> {
  const { offer } = rescueOffer.of(context).get();
  rescueOffer.of(context).update({ offer: null });
  const open = context.store.get().project;
  if (!offer || !open || !isOpen(context, offer)) return;
  const view = openingView(offer.document);
  context.store.update({
    project: { ...open, document: offer.document, srtText: offer.srtText },
    visionText: view.visionText,
    targetDurationMinutes: view.targetDurationMinutes,
    expandedVersions: view.expandedVersions,
  });
  // Through the hand edits' path: handed over, retried, and asked about at a close.
  editProject(context, {});
  await saveHandEditsNow(context);
  if (!hasUnwrittenHandEdits(context)) await discardRescuedEdit(context, offer.folder);
}

/** Removes the rescue copy of `folder`. */
export async function discardRescuedEdit(context: PageContext, folder: string): Promise<void> {
  const { offer } = rescueOffer.of(context).get();
  if (offer?.folder === folder) rescueOffer.of(context).update({ offer: null });
  try {
    await projectCommands(context.shell).discardRescuedProjectEdit(folder);
  } catch (error) {
    toastError(context, error);
  }
}
