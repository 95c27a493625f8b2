// The page's view of the shell object that the native side injects at document start.

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

interface ShellObject {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (event: ShellEvent<unknown>) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __ORVANE_SHELL__?: ShellObject;
  }
}

export function shellObject(): ShellObject | undefined {
  return typeof window === 'undefined' ? undefined : window.__ORVANE_SHELL__;
}

export function isInsideShell(): boolean {
  return shellObject() !== undefined;
}

export function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const shell = shellObject();
  if (!shell) return Promise.reject('Open the installed Orvane desktop app to use this.');
  return shell.invoke(command, args) as Promise<T>;
}
