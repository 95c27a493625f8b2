// What becomes of a change not on disk yet when another project takes the open one's place.
// The page holds one document, so the change is written into its own folder first. When it
// still cannot be written, opening a stored project asks before it goes on (./unsavedQuestion.ts),
// and any other replacement (a new interview) keeps the change as a copy or says in the
// toast that it is lost. A project is the same one only with the same id in the same
// folder: a copy of its folder is another.
import { showToast, type PageContext } from '../core';
import { errorText } from '../shell';
import { projectCommands } from './commands';
import { dropPending, type PendingChange } from './pendingChanges';
import { writePendingChange, type PendingWrite, type StoredPending } from './projectWrite';
import { askAboutUnsaved } from './unsavedQuestion';

/** The toast shown when the changes of a project that is being replaced cannot be written. */
export function unsavedChangesText(name: string, error: unknown): string {
  return `Your latest changes to “${name}” could not be saved: ${errorText(error)}`;
}

/** The toast when they could not be written, but Orvane kept a copy it offers when the project opens next. */
export function keptChangesText(name: string, error: unknown): string {
  return `${unsavedChangesText(name, error)} Orvane kept a copy and offers it when you open the project again.`;
}

function unsavedOf(change: PendingChange & { folder: string }, failure: unknown) {
  return { folder: change.folder, projectName: change.document.name, document: change.document, srtText: change.srtText, failure };
}

/**
 * Gives up the pending change, which Orvane's own process then lets go of too: it is kept
 * as a copy, or the user chose to lose it. A newer project's change made meanwhile stays.
 */
function givePendingUp(context: PageContext, change: Pick<PendingChange, 'projectId' | 'folder'>): void {
  dropPending(context, change, 'release');
}

/**
 * Whether the stored project `opening` may now take the open one's place. A change that
 * could not be written before it was read is given up only when the user says so, after
 * Orvane kept it as a copy or the user saved one.
 */
export async function mayOpenOver(context: PageContext, written: PendingWrite, opening: string): Promise<boolean> {
  if (written.kind !== 'failed' || written.change.folder === null) return true;
  const change = { ...written.change, folder: written.change.folder };
  const choice = await askAboutUnsaved(context, { kind: 'open', opening }, unsavedOf(change, written.error));
  if (choice === 'stay') return false;
  givePendingUp(context, change);
  return true;
}

/**
 * Keeps the pending change as its project's copy, offered when that project opens next,
 * and gives it up here. Answers whether the copy could be written.
 */
export async function keepPendingAsCopy(context: PageContext, change: PendingChange & { folder: string }, failure: unknown): Promise<boolean> {
  try {
    await projectCommands(context.shell).keepProjectEdit(change.folder, errorText(failure));
  } catch {
    return false;
  }
  givePendingUp(context, change);
  return true;
}

/**
 * Keeps the change of a stored project that cannot be written as that project's copy,
 * offered when it opens; Orvane lets go of what it held for it. Answers whether the copy
 * could be written.
 */
export async function keepStoredAsCopy(context: PageContext, change: StoredPending): Promise<boolean> {
  const commands = projectCommands(context.shell);
  try {
    await commands.keepProjectEdit(change.folder, errorText(change.failure));
  } catch {
    return false;
  }
  await commands.releaseProjectEdit(change.folder, change.revision).catch(() => undefined);
  return true;
}

/**
 * Writes the change of a project that another one has already replaced. When it fails it is
 * kept as a copy, which the toast says; only when not even that can be written is it lost.
 */
export async function writeReplacedProject(context: PageContext): Promise<void> {
  const written = await writePendingChange(context);
  if (written.kind !== 'failed' || written.change.folder === null) return;
  const change = { ...written.change, folder: written.change.folder };
  if (await keepPendingAsCopy(context, change, written.error)) {
    showToast(context, keptChangesText(change.document.name, written.error));
    return;
  }
  showToast(context, unsavedChangesText(change.document.name, written.error));
  // Orvane's own process goes on holding it: an ending may still find room for it.
  dropPending(context, change, 'keep-held');
}
