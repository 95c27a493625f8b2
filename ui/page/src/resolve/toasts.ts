// The header toasts of the Resolve connection: the receipt of the job last staged by
// "Send to Resolve", reported once, the newest event of the helper scripts, each shown
// once, and what the status's listing passed over, once for each change.
import { showToast, valid, type PageContext } from '../core';
import { resolveStore } from './status';

export const TIMELINE_CREATED_TEXT = 'Timeline created in Resolve.';
export const NEEDS_ATTENTION_LEAD = 'Resolve needs attention: ';

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const OBJECT_OR_NONE = valid.withDefault(valid.object({}), () => undefined);
// A receipt of another shape is one of no job.
const RECEIPT = valid.orEmpty(
  valid.objectOnly({ jobId: valid.anything, state: valid.anything, message: valid.withDefault(valid.string, () => '') }),
);

/** Reports the pending job's receipt when the status lists one, then forgets the job. */
export function reportResolveReceipt(context: PageContext): void {
  const pending = context.store.get().pendingResolveJob;
  const status = resolveStore(context).get().status;
  if (pending === null || !status) return;
  const receipt = status.receipts.map((record) => RECEIPT.validate(record)).find((record) => record.jobId === pending);
  if (!receipt) return;
  showToast(context, receipt.state === 'complete' ? TIMELINE_CREATED_TEXT : NEEDS_ATTENTION_LEAD + receipt.message);
  context.store.update({ pendingResolveJob: null });
}

/** Shows the newest event's message when it is newer than the last one shown. */
export function reportResolveEvent(context: PageContext): void {
  const store = resolveStore(context);
  const { status, lastEventTime } = store.get();
  const events = status?.events ?? [];
  // The list is sorted by time, so the newest event is the last record.
  let newest: Record<string, unknown> | undefined;
  for (let index = events.length - 1; index >= 0 && !newest; index--) {
    newest = OBJECT_OR_NONE.validate(events[index]);
  }
  if (!newest) return;
  const at = newest.updatedAt;
  if (typeof at !== 'number' || at === 0 || !(at > lastEventTime)) return;
  store.update({ lastEventTime: at });
  showToast(context, text(newest.message));
}

/**
 * Tells the user when the status's listing passed clip requests over: once for each new
 * text, so a poll that says the same again shows nothing more, and the same text after a
 * poll without one is told again.
 */
export function reportResolveListingProblem(context: PageContext): void {
  const store = resolveStore(context);
  const { status, listingProblemShown } = store.get();
  if (!status || status.listingProblem === listingProblemShown) return;
  store.update({ listingProblemShown: status.listingProblem });
  if (status.listingProblem !== '') showToast(context, status.listingProblem);
}
