// The port outside the shell (a plain browser): every call fails at once with the same
// text and nothing is sent; listeners register nothing.
import { OUTSIDE_SHELL_TEXT } from './bridge';
import type { ShellPort } from './port';

export function createNoShell(): ShellPort {
  const refuse = () => Promise.reject(OUTSIDE_SHELL_TEXT);
  const nothingToUnlisten = () => Promise.resolve(() => {});
  return {
    insideShell: false,
    reopened: false,
    invoke: refuse,
    listen: nothingToUnlisten,
    openDialog: refuse,
    saveDialog: refuse,
    readTextFile: refuse,
    writeTextFile: refuse,
    localFileAddress: () => '',
    exit: refuse,
    relaunch: refuse,
  };
}
