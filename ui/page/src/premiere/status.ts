// The Premiere status source: `premiere_status` polled for the life of the page, never
// with two calls outstanding, and the latest answer shared by every Premiere screen
// (the send cards, the request pick-up, the editor setup dialog).
import { defineSlice, showToast, valid, type PageContext, type Store, type Validator } from '../core';

export const STATUS_POLL_MS = 1500;

/** The local bridge's status record; the page reads its pending code and its error. */
export interface LocalBridgeStatus {
  available: boolean;
  error: string | null;
  paired: boolean;
  pendingCode: string | null;
  validation: string;
}

/** A clip request as listed: its job id is known to match its file; the rest is checked on pick-up. */
export interface ListedRequest {
  jobId: string;
  [member: string]: unknown;
}

export interface PremiereReceipt {
  jobId?: unknown;
  state?: unknown;
  message?: unknown;
  [member: string]: unknown;
}

export interface PremiereStatus {
  folder: string;
  /** Why the paired exchange folder was passed over for the default one; empty when it was not. */
  folderProblem: string;
  /** What the listing's bounds passed over (clip requests, or a folder too full to walk); empty when nothing. */
  listingProblem: string;
  local: LocalBridgeStatus | null;
  panelSeen: boolean;
  receipts: PremiereReceipt[];
  requests: ListedRequest[];
  /** "Connect", "Update required", "Reconnect" or "Connected". */
  state: string;
  transport: string;
}

export interface PremiereStatusSource {
  /** The latest answer; null until the first one. */
  status: PremiereStatus | null;
  /** The latest poll's failure; empty after a successful poll. */
  error: string;
}

interface PremiereStatusState extends PremiereStatusSource {
  /** The listing problem last told in the toast; empty once the listing has none. */
  listingProblemShown: string;
}

const slice = defineSlice<PremiereStatusState>(() => ({ status: null, error: '', listingProblemShown: '' }));

export function premiereStatusStore(context: PageContext): Store<PremiereStatusState> {
  return slice.of(context);
}

/** The shared status source, for any component; the page frame's poll (./statusPoll) keeps it current. */
export function usePremiereStatusSource(): PremiereStatusSource {
  const status = slice.use((state) => state.status);
  const error = slice.use((state) => state.error);
  return { status, error };
}

const text = valid.withDefault(valid.string, () => '');
const onlyTrue = valid.withDefault(valid.literal(true), () => false);
const textOrNull = valid.withDefault(valid.string, () => null);

const LOCAL_BRIDGE_STATUS: Validator<LocalBridgeStatus | null> = valid.withDefault(
  valid.objectOnly({ available: onlyTrue, error: textOrNull, paired: onlyTrue, pendingCode: textOrNull, validation: text }),
  () => null,
);

/** The records of a listed member that pass `record`; a member that is no list lists nothing. */
function listed<T>(record: Validator<T>): Validator<T[]> {
  return valid.withDefault(valid.arrayOf(record, { failingItems: 'drop' }), () => []);
}

// An answer of another shape reads as an empty one.
const PREMIERE_STATUS: Validator<PremiereStatus> = valid.orEmpty(valid.objectOnly({
  folder: text,
  folderProblem: text,
  listingProblem: text,
  local: LOCAL_BRIDGE_STATUS,
  panelSeen: onlyTrue,
  receipts: listed(valid.object({})),
  requests: listed(valid.object({ jobId: valid.string })),
  state: text,
  transport: text,
}));

/**
 * Tells the user in the toast when the status's listing passed clip requests over: once for
 * each new text, so a poll that says the same again shows nothing more, and the same text
 * after a poll without one is told again.
 */
export function reportPremiereListingProblem(context: PageContext, status: PremiereStatus): void {
  const store = slice.of(context);
  if (status.listingProblem === store.get().listingProblemShown) return;
  store.update({ listingProblemShown: status.listingProblem });
  if (status.listingProblem !== '') showToast(context, status.listingProblem);
}

/**
 * The answer of `premiere_status` as the page relies on it. Listed records that are not
 * objects, and requests without a text job id, are left out so that they block nothing.
 */
export function readPremiereStatus(value: unknown): PremiereStatus {
  return PREMIERE_STATUS.validate(value);
}
