// The dialog's buttons that call the native side run one at a time: busy from start to
// end, the notice cleared at the start and then showing the outcome.
import { useCallback, useState } from 'react';
import type { PageContext } from '../core';
import { openEditorSetup, type EditorTarget } from './commands';

export const OUTSIDE_SHELL_SETUP_TEXT = 'Open the installed Orvane desktop app to set up your editor.';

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
  await openEditorSetup(context.shell, target);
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
