// The updater's two shell commands and its download reports as the banner uses them, with
// what they answer checked before use.
import { SHELL_COMMANDS, UPDATER_PROGRESS_EVENT, type ShellPort, type Unlisten } from '../shell';

/** The native commands this module calls. */
export const COMMAND_NAMES = [SHELL_COMMANDS.updaterCheck, SHELL_COMMANDS.updaterDownloadAndInstall] as const;

/** The native events this module listens to. */
export const EVENT_NAMES = [UPDATER_PROGRESS_EVENT] as const;

/** An update the updater offers: its version and release notes (text or absent). */
export interface UpdateOffer {
  version: string;
  notes: string | null;
}

export const CHECK_TIMEOUT_MS = 12_000;
const UNEXPECTED_ANSWER = 'The updater gave an unexpected answer.';

/** The newer version on offer, or null when there is none. Rejects with the updater's text. */
export async function checkForUpdate(shell: ShellPort): Promise<UpdateOffer | null> {
  const answer = await shell.invoke<unknown>(SHELL_COMMANDS.updaterCheck, { timeout: CHECK_TIMEOUT_MS });
  if (answer === null || answer === undefined) return null;
  if (typeof answer !== 'object') throw new Error(UNEXPECTED_ANSWER);
  const { version, notes } = answer as { version?: unknown; notes?: unknown };
  if (typeof version !== 'string' || version === '') throw new Error(UNEXPECTED_ANSWER);
  return { version, notes: typeof notes === 'string' ? notes : null };
}

export type DownloadReport = { kind: 'started'; contentLength: number | null } | { kind: 'chunk'; length: number };

/** A download report of the updater; anything else (its "Finished", a malformed one) is none. */
export function readDownloadReport(payload: unknown): DownloadReport | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const { event, data } = payload as { event?: unknown; data?: unknown };
  const fields = typeof data === 'object' && data !== null ? (data as Record<string, unknown>) : {};
  const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : null);
  if (event === 'Started') return { kind: 'started', contentLength: count(fields.contentLength) };
  if (event === 'Progress') {
    const length = count(fields.chunkLength);
    return length === null ? null : { kind: 'chunk', length };
  }
  return null;
}

/** Calls `handler` with each report of the download under way. */
function listenToDownloadReports(shell: ShellPort, handler: (report: DownloadReport) => void): Promise<Unlisten> {
  return shell.listen<unknown>(UPDATER_PROGRESS_EVENT, (payload) => {
    const report = readDownloadReport(payload);
    if (report) handler(report);
  });
}

/** Downloads and installs the update the last check found, reporting as it goes. */
export async function downloadAndInstall(shell: ShellPort, onReport: (report: DownloadReport) => void): Promise<void> {
  const unlisten = await listenToDownloadReports(shell, onReport);
  try {
    await shell.invoke<unknown>(SHELL_COMMANDS.updaterDownloadAndInstall, {});
  } finally {
    unlisten();
  }
}
