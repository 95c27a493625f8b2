// The Premiere status source: `premiere_status` polled for the life of the page, never
// with two calls outstanding, and the latest answer shared by every Premiere screen
// (the send cards, the request pick-up, the editor setup dialog).
import { defineSlice, isRecord, type PageContext, type Store } from '../core';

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

const slice = defineSlice<PremiereStatusSource>(() => ({ status: null, error: '' }));

export function premiereStatusStore(context: PageContext): Store<PremiereStatusSource> {
  return slice.of(context);
}

/** The shared status source, for any component; the page frame's poll (./statusPoll) keeps it current. */
export function usePremiereStatusSource(): PremiereStatusSource {
  const status = slice.use((state) => state.status);
  const error = slice.use((state) => state.error);
  return { status, error };
}

function readLocal(value: unknown): LocalBridgeStatus | null {
  if (!isRecord(value)) return null;
  return {
    available: value.available === true,
    error: typeof value.error === 'string' ? value.error : null,
    paired: value.paired === true,
    pendingCode: typeof value.pendingCode === 'string' ? value.pendingCode : null,
    validation: typeof value.validation === 'string' ? value.validation : '',
  };
}

/**
 * The answer of `premiere_status` as the page relies on it. Listed records that are not
 * objects, and requests without a text job id, are left out so that they block nothing.
 */
export function readPremiereStatus(value: unknown): PremiereStatus {
  const answer = isRecord(value) ? value : {};
  const list = (member: unknown) => (Array.isArray(member) ? member.filter(isRecord) : []);
  return {
    folder: typeof answer.folder === 'string' ? answer.folder : '',
    folderProblem: typeof answer.folderProblem === 'string' ? answer.folderProblem : '',
    local: readLocal(answer.local),
    panelSeen: answer.panelSeen === true,
    receipts: list(answer.receipts),
    requests: list(answer.requests).filter((request): request is ListedRequest => typeof request.jobId === 'string'),
    state: typeof answer.state === 'string' ? answer.state : '',
    transport: typeof answer.transport === 'string' ? answer.transport : '',
  };
}
