// The page's view of the DaVinci Resolve connection: the latest `resolve_status` answer and
// the poll's error, and what the page remembers of the helper scripts' files for its whole
// life (the clip requests already taken up, whether one is being opened, the newest event
// and the listing problem already shown).
import { defineSlice, valid, type PageContext, type Store } from '../core';

/** What `resolve_status` reports; the three lists hold the helper scripts' records as they were read. */
export interface ResolveStatus {
  state: string;
  installed: boolean;
  version: string | null;
  edition: string;
  helperInstalled: boolean;
  folder: string;
  message: string;
  requests: unknown[];
  receipts: unknown[];
  events: unknown[];
  /** What the listing's bounds passed over (clip requests, or a folder too full to walk); empty when nothing. */
  listingProblem: string;
}

export interface ResolveConnectionState {
  /** The latest answer; null until the first one. */
  status: ResolveStatus | null;
  /** The last poll's failure; empty after an answer. */
  error: string;
  /** The clip requests taken up in this page life, by job id. */
  takenUp: Set<string>;
  /** A taken-up request is still being opened. */
  opening: boolean;
  /** The `updatedAt` of the newest event shown; 0 before any. */
  lastEventTime: number;
  /** The listing problem last told in the toast; empty once the listing has none. */
  listingProblemShown: string;
}

export const RESOLVE_POLL_MS = 2000;

const slice = defineSlice<ResolveConnectionState>(() => ({
  status: null,
  error: '',
  takenUp: new Set(),
  opening: false,
  lastEventTime: 0,
  listingProblemShown: '',
}));

export function resolveStore(context: PageContext): Store<ResolveConnectionState> {
  return slice.of(context);
}

/** The selected part of the Resolve connection state; renders again when it changes. */
export const useResolveState = slice.use;

const text = (value: unknown, fallback = ''): string => (typeof value === 'string' ? value : fallback);
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

/** The status answer with every member of the expected kind; an odd member reads as empty. */
export function readResolveStatus(value: unknown): ResolveStatus {
  const answer = valid.objectOrEmpty.validate(value);
  return {
    state: text(answer.state),
    installed: answer.installed === true,
    version: typeof answer.version === 'string' ? answer.version : null,
    edition: text(answer.edition),
    helperInstalled: answer.helperInstalled === true,
    folder: text(answer.folder),
    message: text(answer.message),
    requests: list(answer.requests),
    receipts: list(answer.receipts),
    events: list(answer.events),
    listingProblem: text(answer.listingProblem),
  };
}
