// The native media and transcription commands, with what they answer checked before use.
// A command's failure rejects with its own error text, unchanged.
import type { TranscriptionStatus } from '../core';
import type { ShellPort } from '../shell';
import { readInspection, readLocalTranscription, type LocalTranscription, type MediaInspection } from './media';

/** The native commands this module calls. */
export const COMMAND_NAMES = [
  'inspect_media',
  'transcription_status',
  'install_whisper_model',
  'remove_whisper_model',
  'transcribe_local_media',
] as const;

const UNREADABLE_STATUS = 'The transcriber status could not be read.';

/** What a local transcription run is told; `jobId` names its progress events and its diagnostics. */
export interface TranscriptionRequest {
  path: string;
  language: string;
  audioStream: number;
  model: string;
  jobId: string;
}

function readStatus(value: unknown): TranscriptionStatus {
  if (typeof value !== 'object' || value === null || typeof (value as { modelInstalled?: unknown }).modelInstalled !== 'boolean') {
    throw new Error(UNREADABLE_STATUS);
  }
  return value as TranscriptionStatus;
}

/** The file's streams and source media; a file of no use (no sound, unreadable) is refused by the inspector. */
export async function inspectMedia(shell: ShellPort, path: string): Promise<MediaInspection> {
  return readInspection(await shell.invoke<unknown>('inspect_media', { path }));
}

export async function askTranscriptionStatus(shell: ShellPort, model: string): Promise<TranscriptionStatus> {
  return readStatus(await shell.invoke<unknown>('transcription_status', { model }));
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
