// The native commands of the Premiere side, with what they answer checked before use. A
// command's failure rejects with its own error text, unchanged: the screens show it as
// it comes and the page's own failures behind "Error: ".
import { valid } from '../core';
import type { ShellPort } from '../shell';
import type { PremiereStory } from './messages';
import { readPremiereStatus, type PremiereStatus } from './status';
import type { WorkflowBeat } from './workflow';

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

export const INVALID_PAIRING_CODE_TEXT = 'Invalid automatic connection code.';

/** A folder pairing that a panel asked for, with the code the native check gave (upper case). */
export interface FolderPairing {
  folder: string;
  request: string;
  code: string;
}

/** The bundled files of the panel's sample clip; each null when the answer lacks it. */
export interface PremiereSampleAssets {
  sample: string | null;
  transcript: string | null;
}

const textOrNull = valid.withDefault(valid.string, () => null);
// An answer of another shape counts as unknown (undefined), a member of another kind as absent (null).
const PAIRING_STATUS = valid.withDefault(valid.object({ pendingCode: textOrNull }), () => undefined);
const FOLDER_PAIRING_CODE = valid.object({ code: valid.string });
const SAMPLE_ASSETS = valid.withDefault(valid.objectOnly({ sample: textOrNull, transcript: textOrNull }), () => ({
  sample: null,
  transcript: null,
}));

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

export async function askSampleAssets(shell: ShellPort): Promise<PremiereSampleAssets> {
  const answer = await shell.invoke<unknown>('premiere_assets');
  return SAMPLE_ASSETS.validate(answer);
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
