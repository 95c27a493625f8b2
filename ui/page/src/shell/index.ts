// The shell port: the one module through which page features reach the native side.
//   createShellPort()  the port for this page: the real shell when its object existed at
//                      load, else the no-shell form (every call rejects at once)
//   isInsideShell()    whether the shell object existed when the script loaded (read once)
//   errorText(error)   the text to show for a caught failure; errorMessage and
//                      errorWithName write other values and the page's errors otherwise
//   listenToDrops()    the paths of each drop on the window
//   createFakeShell()  (./fakeShell) a scripted port for tests
import { shellObjectAtLoad } from './bridge';
import { createNoShell } from './noShell';
import type { ShellPort } from './port';
import { createRealShell, installDropGuards } from './realShell';

export { isInsideShell } from './bridge';
export { CLOSE_REQUEST_EVENT, DROP_EVENT, SHELL_COMMANDS, UPDATER_PROGRESS_EVENT } from './commands';
export { listenToDrops } from './drops';
export { createNoShell } from './noShell';
export { errorMessage, errorText, errorWithName } from './port';
export type { DialogFilter, OpenDialogOptions, SaveDialogOptions, ShellPort, Unlisten } from './port';
export { createRealShell, installDropGuards } from './realShell';

let pagePort: ShellPort | undefined;

/** The page's port, made once. */
export function createShellPort(): ShellPort {
  if (pagePort) return pagePort;
  const object = shellObjectAtLoad();
  if (object) {
    pagePort = createRealShell(object);
    if (typeof document !== 'undefined') installDropGuards(document);
  } else {
    pagePort = createNoShell();
  }
  return pagePort;
}
