// A shell for tests: the real port's code over a scripted shell object. Commands are
// answered from a script (a value, or a function of the arguments that may throw or
// reject), every call is logged, and tests emit events and drops to the listeners.
import type { ShellEvent, ShellObject } from './bridge';
import { DROP_EVENT, SHELL_COMMANDS } from './commands';
import type { ShellPort } from './port';
import { createRealShell } from './realShell';

export type FakeAnswer = unknown | ((args: Record<string, unknown>) => unknown);

export interface FakeCall {
  command: string;
  args: Record<string, unknown>;
}

export interface FakeShell extends ShellPort {
  /** Every command sent, in order, with its arguments (dialogs and files by their shell keys). */
  readonly calls: FakeCall[];
  /** Answers `command` from now on; a function gets the arguments and may throw or reject. */
  answer(command: string, value: FakeAnswer): void;
  /** Makes `command` reject with `text`, as the native side does. */
  fail(command: string, text: string): void;
  /** The next open or save dialog chooses `path` (null: cancelled). */
  answerDialog(kind: 'open' | 'save', path: string | null): void;
  /** Delivers an event to the page's listeners. */
  emit(event: string, payload: unknown): void;
  /** Files dropped onto the window. */
  drop(paths: string[]): void;
  listenerCount(event: string): number;
  /** The commands sent with this key. */
  callsOf(command: string): FakeCall[];
}

export const FAKE_LOCAL_FILE_BASE = 'http://127.0.0.1:9/fake-token';

/** `reopened`: the page is one that the window loaded again after its previous page stopped. */
export function createFakeShell(answers: Record<string, FakeAnswer> = {}, options: { reopened?: boolean } = {}): FakeShell {
  const script = new Map<string, FakeAnswer>(Object.entries(answers));
  const dialogQueue = { open: [] as (string | null)[], save: [] as (string | null)[] };
  const listeners = new Map<string, Set<(event: ShellEvent<unknown>) => void>>();
  const calls: FakeCall[] = [];

  const object: ShellObject = {
    async invoke(command, args = {}) {
      calls.push({ command, args });
      const dialog =
        command === SHELL_COMMANDS.openDialog ? dialogQueue.open : command === SHELL_COMMANDS.saveDialog ? dialogQueue.save : null;
      if (dialog && dialog.length > 0) return dialog.shift();
      if (!script.has(command)) throw `Command ${command} not found`;
      const answer = script.get(command);
      return typeof answer === 'function' ? await (answer as (args: Record<string, unknown>) => unknown)(args) : answer;
    },
    async listen(event, callback) {
      let set = listeners.get(event);
      if (!set) {
        set = new Set();
        listeners.set(event, set);
      }
      set.add(callback);
      return () => {
        set.delete(callback);
      };
    },
    localFileAddress: (path) => FAKE_LOCAL_FILE_BASE + path.split('/').map(encodeURIComponent).join('/'),
    reopened: options.reopened ?? false,
  };

  const emit = (event: string, payload: unknown) => {
    for (const callback of [...(listeners.get(event) ?? [])]) callback({ event, payload });
  };

  return {
    ...createRealShell(object),
    calls,
    answer: (command, value) => {
      script.set(command, value);
    },
    fail: (command, text) => {
      script.set(command, () => Promise.reject(text));
    },
    answerDialog: (kind, path) => {
      dialogQueue[kind].push(path);
    },
    emit,
    drop: (paths) => emit(DROP_EVENT, { type: 'drop', paths }),
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    callsOf: (command) => calls.filter((call) => call.command === command),
  };
}
