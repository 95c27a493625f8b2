// Before the application ends on purpose (the window's close, the page's own exit or
// restart, a termination signal), the shell asks the page to store what it holds: the field
// being typed into is committed as leaving it would, the pending hand edits are saved, and
// every project write underway is waited for. Then the page answers, and the shell ends.
// When a hand edit still cannot be written and someone is there to ask (not a signal), the
// page asks the user first: keep the window open (the shell is told the close is called
// off), or close without it. Whatever the page
// could not write, Orvane's own process holds and keeps as a rescue copy (./heldEdits.ts).
import { showToast, type PageContext } from '../core';
import type { Unlisten } from '../shell';
import { askBeforeClosing } from './closeQuestion';
import { answerReadyToClose, closeCalledOff, holdClose, listenToCloseRequests, projectWritesSettled, type Ending } from './commands';
import { hasUnwrittenHandEdits, saveHandEditsNow } from './handEdits';
import { pendingChange, pendingFailure } from './pendingChanges';
import { unsavedChangesText } from './replacing';

/** Commits the focused field (a timing field, a title being renamed) through its own leave handler. */
function commitFocusedField(): void {
  if (typeof document === 'undefined') return;
  const focused = document.activeElement;
  if (focused instanceof HTMLElement && focused !== document.body) focused.blur();
}

/**
 * Stores everything the page holds; settles once it is on disk or its save failed. A
 * change that still cannot be written is named in the toast.
 */
export async function storeEverythingNow(context: PageContext): Promise<void> {
  commitFocusedField();
  await saveHandEditsNow(context);
  await projectWritesSettled(context.shell);
  const unwritten = pendingChange(context);
  const failure = pendingFailure(context);
  if (unwritten && failure !== undefined) showToast(context, unsavedChangesText(unwritten.document.name, failure));
}

/** Whether the application may end now; false when the user chose to keep the window open. */
async function mayEnd(context: PageContext, ending: Ending): Promise<boolean> {
  await storeEverythingNow(context);
  const open = context.store.get().project;
  if (ending === 'signal' || !open || !hasUnwrittenHandEdits(context)) return true;
  await holdClose(context.shell);
  if ((await askBeforeClosing(context, open.document.name)) === 'close') return true;
  await closeCalledOff(context.shell);
  return false;
}

/** Answers the shell's close requests for the page's lifetime. */
export function answerCloseRequests(context: PageContext): Promise<Unlisten> {
  return listenToCloseRequests(context.shell, (ending) => {
    void mayEnd(context, ending)
      // A page that cannot ask still lets the application end.
      .catch(() => true)
      .then((ends) => (ends ? answerReadyToClose(context.shell) : undefined))
      .catch(() => undefined);
  });
}
