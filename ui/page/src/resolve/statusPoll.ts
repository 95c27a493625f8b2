// The Resolve status source: `resolve_status` asked at once and then every 2 s for as long
// as the calling component is mounted, never with two calls outstanding. Mount it once for
// the page; other readers use `useResolveState`.
import { useStatusPoll, type StatusPoll } from '../core';
import { askResolveStatus } from './commands';
import { RESOLVE_POLL_MS, resolveStore, useResolveState, type ResolveStatus } from './status';

const resolveStatusPoll: StatusPoll<ResolveStatus> = {
  intervalMs: RESOLVE_POLL_MS,
  ask: (context) => askResolveStatus(context.shell),
  answered: (context, status) => resolveStore(context).update({ status, error: '' }),
  failed: (context, error) => resolveStore(context).update({ error }),
};

export function useResolveStatus(): { status: ResolveStatus | null; error: string } {
  useStatusPoll(resolveStatusPoll);
  const status = useResolveState((state) => state.status);
  const error = useResolveState((state) => state.error);
  return { status, error };
}
