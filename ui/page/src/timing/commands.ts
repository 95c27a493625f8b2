// The native word-alignment command. A command's failure rejects with its own error text,
// unchanged.
import { readOrThrow, valid, type Validated } from '../core';
import { sourceSeconds } from '../model';
import type { ShellPort } from '../shell';

/** The native commands this module calls. */
export const COMMAND_NAMES = ['align_local_audio'] as const;

export const UNREADABLE_ALIGNMENT_TEXT = 'The word timing of this recording could not be read.';

const SOURCE_TIME = valid.map(valid.number, sourceSeconds);

/** A timed word as the native side sends it; members besides these are carried as sent. */
const TIMED_WORD = valid.objectWith({ text: valid.string, start: SOURCE_TIME, end: SOURCE_TIME }, valid.json);

/** The words of a list that are timed words; anything else in it is left out. */
export const TIMED_WORDS = valid.arrayOf(TIMED_WORD, { failingItems: 'drop' });

/**
 * What the native side answers for one alignment request: its `words` and the facts it
 * was made from (version, sourcePath, audioStream, language, model, createdAt), which are
 * kept with the cached words as they came.
 */
const ALIGNMENT_RESPONSE = valid.objectWith({ words: TIMED_WORDS }, valid.json);

export type AlignmentResponse = Validated<typeof ALIGNMENT_RESPONSE>;
export type TimedWord = Validated<typeof TIMED_WORD>;

/** Spans of one recording to align word by word, each under its cache key. */
export interface AlignmentRequest {
  sourcePath: string;
  audioStream: number;
  language: string;
  model: string;
  ranges: { start: number; end: number; key: string }[];
}

/** The words and the facts they were made from; an answer of another shape is refused. */
export async function alignLocalAudio(shell: ShellPort, request: AlignmentRequest): Promise<AlignmentResponse> {
  const answer = await shell.invoke<unknown>('align_local_audio', { request });
  return readOrThrow(ALIGNMENT_RESPONSE, answer, UNREADABLE_ALIGNMENT_TEXT);
}
