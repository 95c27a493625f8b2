// The page's view of the DaVinci Resolve connection: the latest `resolve_status` answer and
// the poll's error, and what the page remembers of the helper scripts' files for its whole
// life (the clip requests already taken up, whether one is being opened, the newest event
// and the listing problem already shown).
import { defineSlice, valid, type PageContext, type Store, type Validator } from '../core';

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

// An odd member reads as empty (a text as '', a flag as false, a list as []), and an
// answer of another shape as an empty one.
const text = valid.withDefault(valid.string, () => '');
const onlyTrue = valid.withDefault(valid.literal(true), () => false);
const list = valid.withDefault(valid.arrayOf(valid.anything), (): unknown[] => []);
const RESOLVE_STATUS: Validator<ResolveStatus> = valid.orEmpty(
  valid.objectOnly({
    state: text,
    installed: onlyTrue,
    version: valid.withDefault(valid.string, () => null),
    edition: text,
    helperInstalled: onlyTrue,
    folder: text,
    message: text,
    requests: list,
    receipts: list,
    events: list,
    listingProblem: text,
  }),
);

/** The status answer with every member of the expected kind; an odd member reads as empty. */
export function readResolveStatus(value: unknown): ResolveStatus {
  return RESOLVE_STATUS.validate(value);
}
