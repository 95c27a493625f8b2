// A status the native side is asked for again and again while a component is mounted:
// inside the shell it asks at once and then on every tick. A tick passes while the last
// call is unanswered, so a slow answer never queues more calls behind it on the main
// thread; an answer or a failure lets the next tick ask again. What arrives after the
// component is gone is dropped.
import { useEffect } from 'react';
import { errorText } from '../shell';
import type { PageContext } from './context';
import { usePage } from './pageContext';

export interface StatusPoll<T> {
  /** How long a tick is, in milliseconds. */
  intervalMs: number;
  /** One call of the status command, its answer read. */
  ask(context: PageContext): Promise<T>;
  answered(context: PageContext, answer: T): void;
  /** `error` is the failure's text. */
  failed(context: PageContext, error: string): void;
}

/** Runs `poll` for the life of the calling component; `poll` is a module constant. */
export function useStatusPoll<T>(poll: StatusPoll<T>): void {
  const context = usePage();
  useEffect(() => {
    if (!context.shell.insideShell) return;
    let mounted = true;
    let outstanding = false;
    const tick = () => {
      if (outstanding) return;
      outstanding = true;
      poll.ask(context).then(
        (answer) => {
          outstanding = false;
          if (mounted) poll.answered(context, answer);
        },
        (failure: unknown) => {
          outstanding = false;
          if (mounted) poll.failed(context, errorText(failure));
        },
      );
    };
    tick();
    const timer = setInterval(tick, poll.intervalMs);
    return () => {
      mounted = false;
      clearInterval(timer);
    };
  }, [context, poll]);
}
