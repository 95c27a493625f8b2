// Precise timing of a version: the passages' spans of the recording aligned word by word
// on the native side, each span once per recording, track, language and model (the
// alignment cache), and every boundary placed on the spoken words.
import { valid, type PageContext } from '../core';
import {
  applyWordAlignment,
  exportSettingsFor,
  mergeTouchingCuts,
  resolveCut,
  type AlignmentWord,
  type Cue,
  type Cut,
  type JsonValue,
  type Plan,
  type ProjectDocument,
} from '../model';
import { errorText } from '../shell';
import { setWorkStatus } from '../storyWork';
import { alignLocalAudio, TIMED_WORDS, type TimedWord } from './commands';

export { UNREADABLE_ALIGNMENT_TEXT, type AlignmentResponse } from './commands';

export const NO_RECORDING_TEXT = 'Choose a recording before checking passage timing.';
export const ALIGNMENT_VERSION = 'whisper-token-v1';
export const PREPARING_AUDIO_STATUS = 'Preparing audio…';
export const USING_SAVED_TIMING_STATUS = 'Using saved passage timing…';

/** Words this far outside a span are kept with it, so its neighbours can guard its cuts. */
const SPAN_MARGIN_SECONDS = 0.75;

export type AlignmentCache = Record<string, JsonValue>;


const CACHED_WORDS = valid.withDefault(valid.object({ words: TIMED_WORDS }), () => ({ words: [] }));

export interface TimingOutcome<P extends Plan> {
  version: P;
  /** The cache with this timing's spans; absent when the timing never got as far. */
  cache?: AlignmentCache;
  /** Why the passages keep their transcript times. */
  error?: string;
}

export interface TimingInputs {
  recording: string;
  audioStream: number;
  language: string;
  model: string;
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** The recording, track, language and model to time with; none without a recording and track. */
export function timingInputs(document: ProjectDocument, selectedModel: string): TimingInputs | undefined {
  const transcription = document.transcription;
  const recording = nonEmptyText(transcription?.sourcePath) ?? nonEmptyText(document.sourceMedia?.path);
  const audioStream = transcription?.audioStream;
  if (recording === undefined || typeof audioStream !== 'number' || !Number.isInteger(audioStream)) return undefined;
  return {
    recording,
    audioStream,
    language: nonEmptyText(transcription?.language) ?? 'auto',
    model: nonEmptyText(transcription?.model) ?? selectedModel,
  };
}

/** "<recording>:<track>:<language>:<model>:whisper-token-v1:<start>-<end>", seconds with three decimals. */
export function rangeKey(inputs: TimingInputs, start: number, end: number): string {
  const base = [inputs.recording, String(inputs.audioStream), inputs.language, inputs.model, ALIGNMENT_VERSION].join(':');
  return `${base}:${start.toFixed(3)}-${end.toFixed(3)}`;
}

/** The span a passage has in the transcript alone: hand-set and word-timed times do not count. */
function transcriptSpan(cut: Cut, cues: readonly Cue[]): { start: number; end: number } {
  const { alignedStart: _a, alignedEnd: _b, manualStart: _c, manualEnd: _d, ...untimed } = cut;
  const { start, end } = resolveCut(untimed as Cut, cues);
  return { start, end };
}


/** The words that end after start − 0.75 s and begin before end + 0.75 s. */
export function wordsAround<W extends AlignmentWord>(words: readonly W[], start: number, end: number): W[] {
  return words.filter((word) => word.end > start - SPAN_MARGIN_SECONDS && word.start < end + SPAN_MARGIN_SECONDS);
}

function cachedWords(entry: unknown): TimedWord[] {
  return CACHED_WORDS.validate(entry).words;
}

/** One list for the whole version: ordered by start (equal starts keep their order), exact repeats dropped. */
function gatherWords(lists: readonly AlignmentWord[][]): AlignmentWord[] {
  const sorted = lists.flat().sort((a, b) => a.start - b.start);
  return sorted.filter((word, index) => {
    const before = sorted[index - 1];
    return !before || before.start !== word.start || before.end !== word.end || before.text !== word.text;
  });
}

/** The cache a document holds after a timing: its own entries with the timing's laid over them. */
export function withTimingCache(document: ProjectDocument, cache: AlignmentCache | undefined): Partial<ProjectDocument> {
  return cache ? { alignmentCache: { ...(document.alignmentCache ?? {}), ...cache } } : {};
}

/**
 * Times the version's passages when its precise cuts are on. All spans the cache lacks
 * go to the native side in one request; a version whose spans are all cached is timed
 * without any native call. When the passages cannot be timed they keep their transcript
 * times, marked for checking, and the outcome says why.
 */
export async function applyPreciseTiming<P extends Plan>(
  context: PageContext,
  version: P,
  document: ProjectDocument,
  cues: readonly Cue[],
): Promise<TimingOutcome<P>> {
  if (version.preciseCuts !== true) return { version };
  const settings = exportSettingsFor(version, { document, cues })!;
  const handles = { leading: settings.leadingHandleSeconds, trailing: settings.trailingHandleSeconds };
  const timed = (words: readonly AlignmentWord[]) => mergeTouchingCuts(applyWordAlignment(version, cues, words, handles), cues);

  const inputs = timingInputs(document, context.store.get().selectedModel);
  if (!inputs) return { version: timed([]), error: NO_RECORDING_TEXT };

  const spans = version.cuts.map((cut) => {
    const { start, end } = transcriptSpan(cut, cues);
    return { start, end, key: rangeKey(inputs, start, end) };
  });
  const cache: AlignmentCache = { ...(document.alignmentCache ?? {}) };
  const missing = spans.filter((span) => !Object.hasOwn(cache, span.key));
  setWorkStatus(context, missing.length > 0 ? PREPARING_AUDIO_STATUS : USING_SAVED_TIMING_STATUS);

  try {
    if (missing.length > 0) {
      const response = await alignLocalAudio(context.shell, {
        sourcePath: inputs.recording,
        audioStream: inputs.audioStream,
        language: inputs.language,
        model: inputs.model,
        ranges: missing.map(({ start, end, key }) => ({ start, end, key })),
      });
      for (const span of missing) {
        cache[span.key] = { ...response, words: wordsAround(response.words, span.start, span.end) };
      }
    }
    return { version: timed(gatherWords(spans.map((span) => cachedWords(cache[span.key])))), cache };
  } catch (error) {
    return { version: timed([]), cache, error: errorText(error) };
  }
}
