// What becomes of a change not on disk yet when another project takes the open one's place.
// The page holds one document, so the change is written into its own folder first. When it
// still cannot be written, opening a stored project asks before it goes on, and any other
// replacement (a new interview) says in the toast that the change is lost. A project is
// the same one only with the same id in the same folder: a copy of its folder is another.
import { showToast, type PageContext } from '../core';
import { errorText } from '../shell';
import { dropPending, writePendingChange, type PendingWrite } from './pendingChanges';

/** The toast shown when the changes of a project that is being replaced cannot be written. */
export function unsavedChangesText(name: string, error: unknown): string {
  return `Your latest changes to “${name}” could not be saved: ${errorText(error)}`;
}

/** The question asked before a stored project is opened over changes that cannot be written. */
export function openOverUnsavedQuestion(name: string, error: unknown, opening: string): string {
  return `${unsavedChangesText(name, error)}\n\nOpen “${opening}” anyway and lose them?`;
}

/** Asks the user; answers whether to go on. */
export type Confirm = (question: string) => boolean;

export const askInWindow: Confirm = (question) => window.confirm(question);

/**
 * Whether the stored project `opening` may now take the open one's place. A change that
 * could not be written before it was read is given up only when the user says so.
 */
export function mayOpenOver(context: PageContext, written: PendingWrite, opening: string, confirm: Confirm): boolean {
  if (written.kind !== 'failed') return true;
  if (!confirm(openOverUnsavedQuestion(written.change.document.name, written.error, opening))) return false;
  dropPending(context);
  return true;
}

/** Writes the change of a project that another one has already replaced; a failure is said in the toast and the change is given up. */
export async function writeReplacedProject(context: PageContext): Promise<void> {
  const written = await writePendingChange(context);
  if (written.kind !== 'failed') return;
  showToast(context, unsavedChangesText(written.change.document.name, written.error));
  dropPending(context);
}
