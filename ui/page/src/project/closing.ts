// Before the application ends on purpose (the window's close, the page's own exit or
// restart, a termination signal), the shell asks the page to store what it holds: the field
// being typed into is committed as leaving it would, the pending hand edits are saved, and
// every project write underway is waited for. Then the page answers, and the shell ends.
import { showToast, type PageContext } from '../core';
import { CLOSE_REQUEST_EVENT, type Unlisten } from '../shell';
import { answerReadyToClose, projectWritesSettled } from './commands';
import { saveHandEditsNow } from './handEdits';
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

/** Answers the shell's close requests for the page's lifetime. */
export function answerCloseRequests(context: PageContext): Promise<Unlisten> {
  return context.shell.listen(CLOSE_REQUEST_EVENT, () => {
    void storeEverythingNow(context).finally(() => answerReadyToClose(context.shell).catch(() => undefined));
  });
}
