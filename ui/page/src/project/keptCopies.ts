// Kept copies that a later write holds: a copy Orvane kept (at a close the user was asked
// about, or offered and restored) goes as soon as a write of the project contains it, so it
// is never offered again over work done since.
import { perPage, toastError, type PageContext } from '../core';
import { projectCommands } from './commands';

interface KeptCopy {
  /** The folder the copy was kept for (a project's old place, for one moved while open). */
  copyFolder: string;
  /** The open document's revision the copy holds: a write of that revision or a later one contains it. */
  revision: number;
}

// Per project folder written to: the copy that its next containing write removes.
const keptCopiesOf = perPage(() => new Map<string, KeptCopy>());

/** The copy kept for `copyFolder` holds the open document's `revision`, which is written into `folder`. */
export function noteKeptCopy(context: PageContext, folder: string, copyFolder: string, revision: number): void {
  keptCopiesOf(context.store).set(folder, { copyFolder, revision });
}

/** A write into `folder` holding the open document's `heldRevision` landed: a copy it contains goes. */
export function keptCopyContained(context: PageContext, folder: string, heldRevision: number | undefined): void {
  const copies = keptCopiesOf(context.store);
  const copy = copies.get(folder);
  if (!copy || heldRevision === undefined || heldRevision < copy.revision) return;
  copies.delete(folder);
  projectCommands(context.shell)
    .discardRescuedProjectEdit(copy.copyFolder)
    .catch((error: unknown) => toastError(context, error));
}
