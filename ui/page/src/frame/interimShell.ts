// The port the page starts with until the shell module's own forms are wired in here:
// commands and events go through the page bridge object; outside the shell every call
// fails at once and nothing is sent or registered.
import { invoke, isInsideShell, shellObject } from '../shell/bridge';
import type { ShellPort } from '../shell/port';

const OUTSIDE_SHELL = 'Open the installed Orvane desktop app to use this.';
const NOT_AVAILABLE = 'This is not available in this build of Orvane.';

export function interimShellPort(): ShellPort {
  const inside = isInsideShell();
  const refuse = (text: string) => () => Promise.reject(new Error(text));
  const unavailable = refuse(inside ? NOT_AVAILABLE : OUTSIDE_SHELL);
  return {
    insideShell: inside,
    invoke: <T>(command: string, args?: Record<string, unknown>) =>
      inside ? invoke<T>(command, args) : Promise.reject(new Error(OUTSIDE_SHELL)),
    listen: <T>(event: string, handler: (payload: T) => void) => {
      const shell = shellObject();
      if (!shell) return Promise.resolve(() => {});
      return shell.listen(event, (received) => handler(received.payload as T));
    },
    onDrop: () => Promise.resolve(() => {}),
    openDialog: unavailable,
    saveDialog: unavailable,
    readTextFile: unavailable,
    writeTextFile: unavailable,
    localFileAddress: () => '',
    exit: unavailable,
    relaunch: unavailable,
  };
}
