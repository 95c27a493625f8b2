// The dialog's buttons that call the native side run one at a time: busy from start to
// end, the notice cleared at the start and then showing the outcome.
import { useCallback, useState } from 'react';
import type { PageContext } from '../core';

export const OUTSIDE_SHELL_SETUP_TEXT = 'Open the installed Orvane desktop app to set up your editor.';

export type EditorTarget = 'premiere' | 'premiere-installer' | 'final-cut' | 'davinci-resolve';

/**
 * A failure as the notice shows it: a command's error text as it comes, a failure the
 * page raised itself behind "Error: ".
 */
export function failureNotice(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return `Error: ${failure.message}`;
  return 'Error: Something went wrong.';
}

/** Starts an editor or the panel installer; outside the shell nothing is called. */
export async function openTarget(context: PageContext, target: EditorTarget): Promise<void> {
  if (!context.shell.insideShell) throw new Error(OUTSIDE_SHELL_SETUP_TEXT);
  await context.shell.invoke<unknown>('open_editor_setup', { target });
}

/** Shows a file or folder in the file manager. */
export async function reveal(context: PageContext, path: unknown): Promise<void> {
  await context.shell.invoke<unknown>('reveal_in_finder', { path });
}

/** Reveals one path of the `premiere_assets` answer. */
export async function revealAsset(context: PageContext, member: 'panel' | 'sample'): Promise<void> {
  const assets = await context.shell.invoke<Record<string, unknown> | null>('premiere_assets');
  await reveal(context, assets?.[member]);
}

/** Writes a diagnostics file with `command` and reveals the path it answers. */
export async function revealDiagnostics(context: PageContext, command: 'premiere_diagnostics' | 'resolve_diagnostics'): Promise<void> {
  await reveal(context, await context.shell.invoke<unknown>(command));
}

export interface SetupActions {
  busy: boolean;
  notice: string;
  setNotice(text: string): void;
  /** Runs an action button's work; `done` is the notice shown when it succeeds. */
  run(work: () => Promise<unknown> | unknown, done?: string): void;
}

export function useSetupActions(): SetupActions {
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState('');
  const run = useCallback((work: () => Promise<unknown> | unknown, done?: string) => {
    setBusy(true);
    setNotice('');
    void (async () => {
      try {
        await work();
        if (done !== undefined) setNotice(done);
      } catch (failure) {
        setNotice(failureNotice(failure));
      } finally {
        setBusy(false);
      }
    })();
  }, []);
  return { busy, notice, setNotice, run };
}
