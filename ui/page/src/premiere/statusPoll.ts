// The page frame's Premiere status poll: `premiere_status` asked at once and then every
// 1.5 s, never with two calls outstanding. An answer replaces the status and clears the
// error, and what its listing passed over is told in the toast; a failure keeps the status
// and sets the error.
import { useStatusPoll, type StatusPoll } from '../core';
import { askPremiereStatus } from './commands';
import {
  premiereStatusStore,
  reportPremiereListingProblem,
  STATUS_POLL_MS,
  usePremiereStatusSource,
  type PremiereStatus,
  type PremiereStatusSource,
} from './status';

const premiereStatusPoll: StatusPoll<PremiereStatus> = {
  intervalMs: STATUS_POLL_MS,
  ask: (context) => askPremiereStatus(context.shell),
  answered: (context, status) => {
    premiereStatusStore(context).update({ status, error: '' });
    reportPremiereListingProblem(context, status);
  },
  failed: (context, error) => premiereStatusStore(context).update({ error }),
};

/** Mounted once, by the page frame; it returns the status source as well. */
export function usePremiereStatus(): PremiereStatusSource {
  useStatusPoll(premiereStatusPoll);
  return usePremiereStatusSource();
}
