// The page's view of the shell object that the native side injects at document start
// (window.__ORVANE_SHELL__). Page features use the shell port (./index.ts), not this file.

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

export interface ShellObject {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (event: ShellEvent<unknown>) => void): Promise<() => void>;
  /** The loopback address of a local file; absent in stand-ins that play no media. */
  localFileAddress?(path: string): string;
  /** Set when the window loaded the page again after its previous page stopped unexpectedly. */
  reopened?: boolean;
}

declare global {
  interface Window {
    __ORVANE_SHELL__?: ShellObject;
  }
}

export const OUTSIDE_SHELL_TEXT = 'Open the installed Orvane desktop app to use this.';

export function shellObject(): ShellObject | undefined {
  return typeof window === 'undefined' ? undefined : window.__ORVANE_SHELL__;
}

// Read once, when the page's script loads.
const objectAtLoad = shellObject();
const insideAtLoad = objectAtLoad !== undefined;

/** The shell object as it was when the script loaded. */
export function shellObjectAtLoad(): ShellObject | undefined {
  return objectAtLoad;
}

export function isInsideShell(): boolean {
  return insideAtLoad;
}
