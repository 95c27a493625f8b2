// The page's view of the DaVinci Resolve connection: the latest `resolve_status` answer and
// the poll's error, and what the page remembers of the helper scripts' files for its whole
// life (the clip requests already taken up, whether one is being opened, the newest event
// already shown).
import { useEffect } from 'react';
import { defineSlice, isRecord, usePage, type PageContext, type Store } from '../core';
import { errorText } from '../shell';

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
}

export const RESOLVE_POLL_MS = 2000;

const slice = defineSlice<ResolveConnectionState>(() => ({
  status: null,
  error: '',
  takenUp: new Set(),
  opening: false,
  lastEventTime: 0,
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
  const answer = isRecord(value) ? value : {};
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
  };
}

/**
 * The Resolve status source: inside the shell it asks `resolve_status` at once and then
 * every 2 s for as long as the calling component is mounted. A tick passes while the last
 * poll is unanswered, so a slow answer never queues up more calls behind it on the main
 * thread. Mount it once for the page; other readers use `useResolveState`.
 */
export function useResolveStatus(): { status: ResolveStatus | null; error: string } {
  const context = usePage();
  useEffect(() => {
    if (!context.shell.insideShell) return;
    const store = resolveStore(context);
    let mounted = true;
    let outstanding = false;
    const poll = () => {
      if (outstanding) return;
      outstanding = true;
      context.shell
        .invoke<unknown>('resolve_status')
        .then(
          (answer) => {
            if (mounted) store.update({ status: readResolveStatus(answer), error: '' });
          },
          (failure: unknown) => {
            if (mounted) store.update({ error: errorText(failure) });
          },
        )
        .finally(() => {
          outstanding = false;
        });
    };
    poll();
    const timer = setInterval(poll, RESOLVE_POLL_MS);
    return () => {
      mounted = false;
      clearInterval(timer);
    };
  }, [context]);
  const status = useResolveState((state) => state.status);
  const error = useResolveState((state) => state.error);
  return { status, error };
}
