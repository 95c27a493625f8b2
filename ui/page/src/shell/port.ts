// The shell port: the one module through which every page feature reaches the native
// side (commands, events, drops, dialogs, text files, local-file addresses, process
// control). Every event, drops included, is listened to through `listen`. Three forms implement it: the real shell, no shell (every call fails at once
// and nothing is sent), and a fake for tests.

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  /** Pick a folder instead of one file. */
  directory?: boolean;
  filters?: DialogFilter[];
  title?: string;
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
  title?: string;
}

export type Unlisten = () => void;

export interface ShellPort {
  /** Whether this port reaches a real native side. */
  readonly insideShell: boolean;
  /** Whether the window loaded this page again because its previous page stopped unexpectedly. */
  readonly reopened: boolean;
  /** A command of the command table, or the key of a shell command. Rejects with the error text. */
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  /** Calls `handler` with each event's payload; the promise gives the unlisten function. */
  listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten>;
  /** The chosen path, or null when the user cancels. */
  openDialog(options: OpenDialogOptions): Promise<string | null>;
  saveDialog(options: SaveDialogOptions): Promise<string | null>;
  readTextFile(path: string): Promise<string>;
  writeTextFile(path: string, text: string): Promise<void>;
  /** An address from which the page can play or show the file. */
  localFileAddress(path: string): string;
  exit(code?: number): Promise<void>;
  relaunch(): Promise<void>;
}

// A caught failure as text. The shell rejects with its own text; the page throws `Error`s.

/** An error object's message; a text unchanged; anything else "Something went wrong.". */
export function errorText(error: unknown): string {
  if (error instanceof Error || typeof error === 'string') return errorMessage(error);
  return 'Something went wrong.';
}

/** An error object's message; any other value as `String` writes it (a text unchanged). */
export function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** A text unchanged; an error object behind its name ("Error: ..."), as `String` writes it. */
export function errorWithName(error: unknown): string {
  return String(error);
}
