// The shell port over the shell object: every operation is a command of the page bridge.
import { SHELL_COMMANDS } from './commands';
import type { ShellObject } from './bridge';
import type { OpenDialogOptions, SaveDialogOptions, ShellPort, Unlisten } from './port';

const UNEXPECTED_ANSWER = 'The shell gave an unexpected answer.';

function pathOrNull(value: unknown): string | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'string') return value;
  throw UNEXPECTED_ANSWER;
}

export function createRealShell(shell: ShellObject): ShellPort {
  const invoke = <T>(command: string, args: Record<string, unknown> = {}) => shell.invoke(command, args) as Promise<T>;
  const listen = <T>(event: string, handler: (payload: T) => void): Promise<Unlisten> =>
    shell.listen(event, (received) => handler(received.payload as T));

  return {
    insideShell: true,
    reopened: shell.reopened === true,
    invoke,
    listen,
    openDialog: async (options: OpenDialogOptions) =>
      pathOrNull(
        await invoke(SHELL_COMMANDS.openDialog, {
          directory: options.directory ?? false,
          filters: options.filters ?? [],
          title: options.title ?? null,
        }),
      ),
    saveDialog: async (options: SaveDialogOptions) =>
      pathOrNull(
        await invoke(SHELL_COMMANDS.saveDialog, {
          defaultPath: options.defaultPath ?? null,
          filters: options.filters ?? [],
          title: options.title ?? null,
        }),
      ),
    readTextFile: async (path: string) => {
      const text = await invoke(SHELL_COMMANDS.readTextFile, { path });
      if (typeof text !== 'string') throw UNEXPECTED_ANSWER;
      return text;
    },
    writeTextFile: async (path: string, text: string) => {
      await invoke(SHELL_COMMANDS.writeTextFile, { path, text });
    },
    localFileAddress: (path: string) => (shell.localFileAddress ? shell.localFileAddress(path) : ''),
    exit: async (code = 0) => {
      await invoke(SHELL_COMMANDS.exit, { code });
    },
    relaunch: async () => {
      await invoke(SHELL_COMMANDS.restart, {});
    },
  };
}

/**
 * Files dragged from outside are taken by the shell before the web view sees them; should
 * one still reach the page, the browser's default (opening the file in place of the page)
 * is prevented.
 */
export function installDropGuards(target: EventTarget): void {
  const carriesFiles = (event: Event) => {
    const types = (event as DragEvent).dataTransfer?.types;
    return !types || Array.from(types).some((type) => type === 'Files' || type === 'text/uri-list');
  };
  const prevent = (event: Event) => event.preventDefault();
  target.addEventListener('dragenter', prevent);
  target.addEventListener('dragover', prevent);
  target.addEventListener('drop', (event) => {
    if (carriesFiles(event)) event.preventDefault();
  });
}
