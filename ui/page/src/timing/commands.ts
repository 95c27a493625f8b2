// The native word-alignment command. A command's failure rejects with its own error text,
// unchanged.
import type { ShellPort } from '../shell';

/** Spans of one recording to align word by word, each under its cache key. */
export interface AlignmentRequest {
  sourcePath: string;
  audioStream: number;
  language: string;
  model: string;
  ranges: { start: number; end: number; key: string }[];
}

/** The answer as it came: precise.ts checks it with the reader it keeps beside its cache. */
export async function alignLocalAudio(shell: ShellPort, request: AlignmentRequest): Promise<unknown> {
  return shell.invoke<unknown>('align_local_audio', { request });
}
