// The native command the new-interview flow sends itself. A command's failure rejects with
// its own error text, unchanged.
import type { ShellPort } from '../shell';

/** The native commands this module calls. */
export const COMMAND_NAMES = ['premiere_accept'] as const;

/** Tells the Premiere panel that the project of its clip request was made. */
export async function acceptPremiereRequest(shell: ShellPort, jobId: string): Promise<void> {
  await shell.invoke<unknown>('premiere_accept', { jobId, state: 'accepted' });
}
