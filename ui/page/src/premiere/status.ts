// The Premiere status source: `premiere_status` polled for the life of the page, never
// with two calls outstanding, and the latest answer shared by every Premiere screen
// (the send cards, the request pick-up, the editor setup dialog).
import { useEffect } from 'react';
import { defineSlice, isRecord, usePage, type PageContext, type Store } from '../core';
import { errorText } from '../shell';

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

/** The shared status source, for any component; the page frame's poll keeps it current. */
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

/**
 * The page frame's status source, mounted once: inside the shell it asks at once and then
 * every 1.5 s, skipping a tick while the previous call is unanswered. An answer replaces
 * the status and clears the error; a failure keeps the status and sets the error.
 */
export function usePremiereStatus(): PremiereStatusSource {
  const context = usePage();
  useEffect(() => {
    if (!context.shell.insideShell) return;
    const store = premiereStatusStore(context);
    let mounted = true;
    let outstanding = false;
    const poll = () => {
      if (outstanding) return;
      outstanding = true;
      context.shell.invoke<unknown>('premiere_status').then(
        (answer) => {
          outstanding = false;
          if (mounted) store.update({ status: readPremiereStatus(answer), error: '' });
        },
        (error: unknown) => {
          outstanding = false;
          if (mounted) store.update({ error: errorText(error) });
        },
      );
    };
    poll();
    const timer = setInterval(poll, STATUS_POLL_MS);
    return () => {
      mounted = false;
      clearInterval(timer);
    };
  }, [context]);
  return usePremiereStatusSource();
}
