// The native word-alignment command and its progress event. A command's failure rejects
// with its own error text, unchanged.
import { readOrThrow, readPayloads, valid, type Validated } from '../core';
import { sourceSeconds } from '../model';
import type { ShellPort, Unlisten } from '../shell';

/** The native commands this module calls. */
export const COMMAND_NAMES = ['align_local_audio'] as const;

/** The native events this module listens to. */
export const EVENT_NAMES = ['alignment-progress'] as const;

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

// A member of another kind counts as absent (0, and no stage); so does a payload of another shape.
const ALIGNMENT_PROGRESS = valid.withDefault(
  valid.objectOnly({ percent: valid.withDefault(valid.number, () => 0), stage: valid.withDefault(valid.string, () => '') }),
  () => ({ percent: 0, stage: '' }),
);

/** An alignment's report: its percent (0 when not told) and stage ('' when not told). */
export type AlignmentProgress = Validated<typeof ALIGNMENT_PROGRESS>;

export function readAlignmentProgress(payload: unknown): AlignmentProgress {
  return ALIGNMENT_PROGRESS.validate(payload);
}

/** Calls `handler` with each report of the alignment under way. */
export function listenToAlignmentProgress(shell: ShellPort, handler: (progress: AlignmentProgress) => void): Promise<Unlisten> {
  return shell.listen<unknown>('alignment-progress', readPayloads(ALIGNMENT_PROGRESS, handler));
}
