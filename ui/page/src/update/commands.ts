// The updater's two shell commands and its download reports as the banner uses them, with
// what they answer checked before use.
import { readOrThrow, readPayloads, valid } from '../core';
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

const { object, string, number, literal, map, withDefault, orEmpty } = valid;

// Notes that are not text read as none.
const OFFER = object({ version: string, notes: withDefault(string, () => null) });

/** The newer version on offer, or null when there is none. Rejects with the updater's text. */
export async function checkForUpdate(shell: ShellPort): Promise<UpdateOffer | null> {
  const answer = await shell.invoke<unknown>(SHELL_COMMANDS.updaterCheck, { timeout: CHECK_TIMEOUT_MS });
  if (answer === null || answer === undefined) return null;
  const { version, notes } = readOrThrow(OFFER, answer, UNEXPECTED_ANSWER);
  if (version === '') throw new Error(UNEXPECTED_ANSWER);
  return { version, notes };
}

export type DownloadReport = { kind: 'started'; contentLength: number | null } | { kind: 'chunk'; length: number };

// A byte count is a finite number of at least 0; any other value, or none, reads as null.
const BYTE_COUNT = withDefault(
  map(number, (count) => (count >= 0 ? count : null)),
  () => null,
);

/**
 * A download report of the updater, its data read as empty when it is no object. Its
 * "Finished" and any other event are refused; a chunk without a length reads as none.
 */
const DOWNLOAD_REPORT = map(
  object({ event: literal('Started', 'Progress'), data: orEmpty(object({ contentLength: BYTE_COUNT, chunkLength: BYTE_COUNT })) }),
  ({ event, data }): DownloadReport | null => {
    if (event === 'Started') return { kind: 'started', contentLength: data.contentLength };
    return data.chunkLength === null ? null : { kind: 'chunk', length: data.chunkLength };
  },
);

/** Calls `handler` with each report of the download under way. */
function listenToDownloadReports(shell: ShellPort, handler: (report: DownloadReport) => void): Promise<Unlisten> {
  return shell.listen<unknown>(
    UPDATER_PROGRESS_EVENT,
    readPayloads(DOWNLOAD_REPORT, (report) => {
      if (report) handler(report);
    }),
  );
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
