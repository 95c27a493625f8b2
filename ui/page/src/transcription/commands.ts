// The native media and transcription commands, with what they answer checked before use,
// and their progress events, each payload read by its one validator. A command's failure
// rejects with its own error text, unchanged.
import { readOrThrow, readPayloads, valid, type TranscriptionStatus, type Validated, type Validator } from '../core';
import type { ShellPort, Unlisten } from '../shell';
import { readInspection, readLocalTranscription, type LocalTranscription, type MediaInspection } from './media';

/** The native commands this module calls. */
export const COMMAND_NAMES = [
  'inspect_media',
  'transcription_status',
  'install_whisper_model',
  'remove_whisper_model',
  'transcribe_local_media',
] as const;

/** The native events this module listens to. */
export const EVENT_NAMES = ['transcription-progress', 'model-download-progress'] as const;

const UNREADABLE_STATUS = 'The transcriber status could not be read.';

/** What a local transcription run is told; `jobId` names its progress events and its diagnostics. */
export interface TranscriptionRequest {
  path: string;
  language: string;
  audioStream: number;
  model: string;
  jobId: string;
}

// The members other than `modelInstalled` are handed on as they came.
const STATUS: Validator<TranscriptionStatus> = valid.objectWith({ modelInstalled: valid.boolean }, valid.anything);

/**
 * The file's streams and source media; a file of no use (no sound, unreadable) is refused by
 * the inspector. With `withoutPictureOrSound`, a file without picture or sound is refused
 * with that text.
 */
export async function inspectMedia(shell: ShellPort, path: string, withoutPictureOrSound?: string): Promise<MediaInspection> {
  return readInspection(await shell.invoke<unknown>('inspect_media', { path }), withoutPictureOrSound);
}

export async function askTranscriptionStatus(shell: ShellPort, model: string): Promise<TranscriptionStatus> {
  return readOrThrow(STATUS, await shell.invoke<unknown>('transcription_status', { model }), UNREADABLE_STATUS);
}

/** Downloads a speech model; its progress comes as events. */
export async function installSpeechModel(shell: ShellPort, model: string): Promise<void> {
  await shell.invoke<unknown>('install_whisper_model', { model });
}

export async function removeSpeechModel(shell: ShellPort, model: string): Promise<void> {
  await shell.invoke<unknown>('remove_whisper_model', { model });
}

export async function transcribeLocalMedia(shell: ShellPort, request: TranscriptionRequest): Promise<LocalTranscription> {
  return readLocalTranscription(await shell.invoke<unknown>('transcribe_local_media', { ...request }));
}

// A member of another kind counts as absent.
const absentUnlessText = valid.withDefault(valid.string, () => undefined);
const absentUnlessNumber = valid.withDefault(valid.number, () => undefined);

// A payload of another shape tells nothing: it names no job, so no run takes it.
const TRANSCRIPTION_PROGRESS = valid.withDefault(
  valid.objectOnly({ jobId: valid.anything, stage: absentUnlessText, percent: absentUnlessNumber }),
  () => ({ jobId: undefined, stage: undefined, percent: undefined }),
);

/** A report of a transcription run: the job it is of, and its stage and percent where told. */
export type TranscriptionProgress = Validated<typeof TRANSCRIPTION_PROGRESS>;

/** Calls `handler` with each progress report of any transcription run. */
export function listenToTranscriptionProgress(shell: ShellPort, handler: (progress: TranscriptionProgress) => void): Promise<Unlisten> {
  return shell.listen<unknown>('transcription-progress', readPayloads(TRANSCRIPTION_PROGRESS, handler));
}

const BYTE_COUNT: valid.Validator<number> = {
  validate(value) {
    const count = valid.number.validate(value);
    if (count < 0) throw new valid.ValidationError({ missing: false, expected: 'number' });
    return count;
  },
};

// A report without both counts is none.
const MODEL_DOWNLOAD_PROGRESS = valid.objectOnly({ bytes: BYTE_COUNT, total: BYTE_COUNT });

/** Calls `handler` with each model download's bytes so far and of the whole model. */
export function listenToModelDownloadProgress(
  shell: ShellPort,
  handler: (progress: Validated<typeof MODEL_DOWNLOAD_PROGRESS>) => void,
): Promise<Unlisten> {
  return shell.listen<unknown>('model-download-progress', readPayloads(MODEL_DOWNLOAD_PROGRESS, handler));
}
