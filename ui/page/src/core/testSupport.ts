// A scripted stand-in for the shell port and a fixed clock for the page's tests.
import type { ShellPort } from '../shell';
import type { Freshness } from './fresh';

export type Answer = (args: Record<string, unknown>) => unknown;

export interface TestShell extends ShellPort {
  /** Every call in order: commands by name, dialogs and files by operation. */
  readonly calls: { operation: string; args: Record<string, unknown> }[];
  /** Answers by command name; a missing one rejects with "unknown command". */
  answers: Record<string, Answer>;
  openDialogAnswer: string | null;
}

export function testShell(insideShell = true, answers: Record<string, Answer> = {}): TestShell {
  const shell: TestShell = {
    insideShell,
    reopened: false,
    calls: [],
    answers,
    openDialogAnswer: null,
    async invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
      shell.calls.push({ operation: command, args });
      const answer = shell.answers[command];
      if (!answer) throw `unknown command ${command}`;
      return (await answer(args)) as T;
    },
    async listen() {
      shell.calls.push({ operation: 'listen', args: {} });
      return () => {};
    },
    async openDialog(options) {
      shell.calls.push({ operation: 'openDialog', args: { ...options } });
      return shell.openDialogAnswer;
    },
    async saveDialog(options) {
      shell.calls.push({ operation: 'saveDialog', args: { ...options } });
      return null;
    },
    async readTextFile(path) {
      shell.calls.push({ operation: 'readTextFile', args: { path } });
      return '';
    },
    async writeTextFile(path, text) {
      shell.calls.push({ operation: 'writeTextFile', args: { path, text } });
    },
    localFileAddress: (path) => `http://127.0.0.1:1/token/${encodeURIComponent(path)}`,
    async exit() {
      shell.calls.push({ operation: 'exit', args: {} });
    },
    async relaunch() {
      shell.calls.push({ operation: 'relaunch', args: {} });
    },
  };
  return shell;
}

/** A clock that moves one second per reading and numbered identifiers. */
export function fixedFreshness(start = '2025-03-01T10:00:00.000Z'): Freshness {
  let seconds = 0;
  let ids = 0;
  return {
    now: () => new Date(Date.parse(start) + 1000 * seconds++).toISOString(),
    uuid: () => `00000000-0000-4000-8000-${String(++ids).padStart(12, '0')}`,
  };
}

/** In-memory page storage. */
export function memoryStorage(initial: Record<string, string> = {}): Storage {
  const values = new Map(Object.entries(initial));
  return {
    get length() {
      return values.size;
    },
    clear: () => values.clear(),
    getItem: (key) => values.get(key) ?? null,
    key: (index) => [...values.keys()][index] ?? null,
    removeItem: (key) => void values.delete(key),
    setItem: (key, value) => void values.set(key, String(value)),
  };
}
