// Listening to the shell's events. Each event is listened to through its module's own
// function (in its commands.ts), which reads the payload with the event's one validator:
// `(shell, handler) => Promise<Unlisten>`. Callers await it, hold it (holdListener), or
// keep it while a component is mounted (useShellEvent). Listening starts only inside the
// shell, and the shell hands back the way to stop only once it has registered the
// listener: a listener that is no longer wanted by then is stopped as soon as that answer
// arrives.
import { useEffect, useRef } from 'react';
import type { ShellPort, Unlisten } from '../shell';
import { usePage } from './pageContext';
import { ValidationError, type Validator } from './validate';

/** A module's listening to one of the shell's events, its payloads read as `T`. */
export type ShellListening<T> = (shell: ShellPort, handler: (payload: T) => void) => Promise<Unlisten>;

/**
 * The handler the port is given for an event: each payload read by `payload`; one it
 * refuses is none the page acts on, and is left unanswered.
 */
export function readPayloads<T>(payload: Validator<T>, handler: (value: T) => void): (received: unknown) => void {
  return (received) => {
    let value: T;
    try {
      value = payload.validate(received);
    } catch (error) {
      if (error instanceof ValidationError) return;
      throw error;
    }
    handler(value);
  };
}

/** Starts a listener; the function returned stops it, whenever its unlisten arrives. */
export function holdListener(start: () => Promise<Unlisten>): () => void {
  let stopped = false;
  let unlisten: Unlisten | undefined;
  start().then(
    (stop) => {
      if (stopped) stop();
      else unlisten = stop;
    },
    () => undefined,
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}

/**
 * Calls `handler` with each payload `listening` delivers while the component is mounted and
 * `active` holds. `listening` is a module's function, the same on every render.
 */
export function useShellEvent<T>(listening: ShellListening<T>, handler: (payload: T) => void, active = true): void {
  const { shell } = usePage();
  // The latest handler answers, so a new render does not listen again.
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    if (!active || !shell.insideShell) return undefined;
    return holdListener(() => listening(shell, (value) => latest.current(value)));
  }, [shell, listening, active]);
}
