// Listening to the shell's events and drops. Listening starts only inside the shell, and
// the shell hands back the way to stop only once it has registered the listener: a
// listener that is no longer wanted by then is stopped as soon as that answer arrives.
import { useEffect, useRef } from 'react';
import type { ShellPort, Unlisten } from '../shell';
import { usePage } from './pageContext';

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

function useShellListener<T>(
  listen: (shell: ShellPort, deliver: (value: T) => void) => Promise<Unlisten>,
  key: string,
  handler: (value: T) => void,
  active: boolean,
): void {
  const { shell } = usePage();
  // The latest handler answers, so a new render does not listen again.
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  // `listen` is the same for each `key`, so it is not a dependency of its own.
  useEffect(() => {
    if (!active || !shell.insideShell) return undefined;
    return holdListener(() => listen(shell, (value) => latest.current(value)));
  }, [shell, key, active]);
}

/** Calls `handler` with each payload of `event` while the component is mounted and `active` holds. */
export function useShellEvent<T>(event: string, handler: (payload: T) => void, active = true): void {
  useShellListener<T>((shell, deliver) => shell.listen<T>(event, deliver), `event:${event}`, handler, active);
}

/** Calls `handler` with the paths of each drop on the window while mounted and `active` holds. */
export function useShellDrop(handler: (paths: string[]) => void, active = true): void {
  useShellListener<string[]>((shell, deliver) => shell.onDrop(deliver), 'drop', handler, active);
}
