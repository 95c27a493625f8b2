// The native commands of the Premiere side, with what they answer checked before use, and
// the folder pairing event. A command's failure rejects with its own error text, unchanged:
// the screens show it as it comes and the page's own failures behind "Error: ".
import { readPayloads, valid } from '../core';
import type { ShellPort, Unlisten } from '../shell';
import type { PremiereStory } from './messages';
import { readPremiereStatus, type PremiereStatus } from './status';

/** The native commands this module calls. */
export const COMMAND_NAMES = [
  'premiere_status',
  'premiere_pairing_status',
  'premiere_folder_pairing_request',
  'premiere_folder_pairing_decide',
  'premiere_pairing_decide',
  'premiere_assets',
  'premiere_send',
  'open_editor_setup',
  'premiere_workflow',
] as const;

/** The native events this module listens to. */
export const EVENT_NAMES = ['premiere-folder-pairing'] as const;

export const INVALID_PAIRING_CODE_TEXT = 'Invalid automatic connection code.';

/** A folder pairing that a panel asked for, with the code the native check gave (upper case). */
export interface FolderPairing {
  folder: string;
  request: string;
  code: string;
}

/** The files that come with the app for Premiere: the panel installer and the sample clip; each null when the answer lacks it. */
export interface PremiereAssets {
  panel: string | null;
  sample: string | null;
  transcript: string | null;
}

export type WorkflowStage = 'setup' | 'transcribing' | 'review' | 'vision' | 'error' | 'cancelled';

/** One beat of the workflow heartbeat as the native side takes it: the request and its stage. */
export interface WorkflowBeat {
  jobId: string;
  stage: WorkflowStage;
}

const textOrNull = valid.withDefault(valid.string, () => null);
// An answer of another shape counts as unknown (undefined), a member of another kind as absent (null).
const PAIRING_STATUS = valid.withDefault(valid.object({ pendingCode: textOrNull }), () => undefined);
const FOLDER_PAIRING_CODE = valid.object({ code: valid.string });
const PREMIERE_ASSETS = valid.withDefault(valid.objectOnly({ panel: textOrNull, sample: textOrNull, transcript: textOrNull }), () => ({
  panel: null,
  sample: null,
  transcript: null,
}));
// The panel's URL comes as text; whatever else comes is taken as `String` writes it.
const PAIRING_URL = valid.map(valid.anything, String);

export async function askPremiereStatus(shell: ShellPort): Promise<PremiereStatus> {
  return readPremiereStatus(await shell.invoke<unknown>('premiere_status'));
}

/** The local bridge's waiting code (null when none waits); undefined for an answer of another shape. */
export async function askPairingCode(shell: ShellPort): Promise<string | null | undefined> {
  const answer = await shell.invoke<unknown>('premiere_pairing_status');
  return PAIRING_STATUS.validate(answer)?.pendingCode;
}

/** Checks a folder pairing that a panel's URL announced; its code, or INVALID_PAIRING_CODE_TEXT. */
export async function requestFolderPairing(shell: ShellPort, folder: string, request: string): Promise<FolderPairing> {
  const answer = await shell.invoke<unknown>('premiere_folder_pairing_request', { folder, request });
  const { code } = valid.readOrThrow(FOLDER_PAIRING_CODE, answer, INVALID_PAIRING_CODE_TEXT);
  return { folder, request, code };
}

export async function decideFolderPairing(shell: ShellPort, pairing: FolderPairing, allow: boolean): Promise<void> {
  await shell.invoke<unknown>('premiere_folder_pairing_decide', { ...pairing, allow });
}

export async function decideLocalPairing(shell: ShellPort, code: string, allow: boolean): Promise<void> {
  await shell.invoke<unknown>('premiere_pairing_decide', { code, allow });
}

export async function askPremiereAssets(shell: ShellPort): Promise<PremiereAssets> {
  const answer = await shell.invoke<unknown>('premiere_assets');
  return PREMIERE_ASSETS.validate(answer);
}

/** Stores a story for the panel to build its sequence from. */
export async function sendPremiereStory(shell: ShellPort, story: PremiereStory): Promise<void> {
  await shell.invoke<unknown>('premiere_send', { story });
}

/** Brings Premiere Pro up. */
export async function openPremiere(shell: ShellPort): Promise<void> {
  await shell.invoke<unknown>('open_editor_setup', { target: 'premiere' });
}

/** One beat of the workflow heartbeat. */
export async function reportWorkflow(shell: ShellPort, beat: WorkflowBeat): Promise<void> {
  await shell.invoke<unknown>('premiere_workflow', { ...beat });
}

/** Calls `handler` with the URL (orvane://premiere-pairing?…) of each folder pairing a panel announces. */
export function listenToFolderPairings(shell: ShellPort, handler: (url: string) => void): Promise<Unlisten> {
  return shell.listen<unknown>('premiere-folder-pairing', readPayloads(PAIRING_URL, handler));
}
