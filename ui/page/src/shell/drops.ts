// Files dropped onto the window, as the shell's drop event tells them.
import { DROP_EVENT } from './commands';
import type { ShellPort, Unlisten } from './port';

/** The paths of a well-formed drop: its texts, null when it holds none or is of another kind. */
function droppedPaths(payload: unknown): string[] | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const { type, paths } = payload as { type?: unknown; paths?: unknown };
  if (type !== 'drop' || !Array.isArray(paths)) return null;
  const texts = paths.filter((path): path is string => typeof path === 'string');
  return texts.length > 0 ? texts : null;
}

/** Calls `handler` with the paths of each drop on the window. */
export function listenToDrops(shell: ShellPort, handler: (paths: string[]) => void): Promise<Unlisten> {
  return shell.listen<unknown>(DROP_EVENT, (payload) => {
    const paths = droppedPaths(payload);
    if (paths) handler(paths);
  });
}
