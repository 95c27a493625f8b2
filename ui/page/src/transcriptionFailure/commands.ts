// The native command that copies a failed run's diagnostic report. A command's failure
// rejects with its own error text, unchanged.
import type { ShellPort } from '../shell';

/** The native commands this module calls. */
export const COMMAND_NAMES = ['export_transcription_diagnostics'] as const;

const UNEXPECTED_ANSWER = 'The diagnostic report could not be saved.';

/** Copies the report of the run `jobId` into the project folder's exports; the copy's path. */
export async function exportTranscriptionDiagnostics(shell: ShellPort, jobId: string, folder: string): Promise<string> {
  const path = await shell.invoke<unknown>('export_transcription_diagnostics', { jobId, folder });
  if (typeof path !== 'string') throw new Error(UNEXPECTED_ANSWER);
  return path;
}
