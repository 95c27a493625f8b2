// Reading a transcription failure text (the native failure marker, or any other error)
// into the record a project keeps, and the sentence the user sees for it.
import type { TranscriptionFailure } from '../model';
import { errorText } from '../shell';

export const FAILURE_MARKER = 'OV_TRANSCRIPTION_FAILURE';
/** The marker the page writes itself for a transcript without a single cue. */
export const NO_SPEECH_FAILURE = `${FAILURE_MARKER}|no-speech|0|No speech was found in this recording.`;

export const FAILURE_CATEGORIES = ['model', 'memory', 'audio', 'runtime', 'no-speech', 'unknown'] as const;
export type FailureCategory = (typeof FAILURE_CATEGORIES)[number];

/** What the run itself knows about the failure: these members lead the record, in this order. */
export interface FailureBase {
  diagnosticJobId: string;
  audioStream: number;
  audioStreamCount: number;
  language: string;
  model: string;
}

const DECIMAL = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;

function isCategory(text: string | undefined): text is FailureCategory {
  return (FAILURE_CATEGORIES as readonly string[]).includes(text ?? '');
}

function exitStatusOf(field: string | undefined): number | undefined {
  if (field === undefined) return undefined;
  if (field === '') return 0;
  if (!DECIMAL.test(field)) return undefined;
  const value = Number(field);
  return Number.isInteger(value) ? value : undefined;
}

export function parseTranscriptionFailure(error: unknown, base: FailureBase, occurredAt: string): TranscriptionFailure {
  const fields = errorText(error).split('|');
  const marked = fields[0] === FAILURE_MARKER;
  const category: FailureCategory = marked && isCategory(fields[1]) ? fields[1] : 'unknown';
  const exitStatus = exitStatusOf(fields[2]);
  return {
    diagnosticJobId: base.diagnosticJobId,
    audioStream: base.audioStream,
    audioStreamCount: base.audioStreamCount,
    language: base.language,
    model: base.model,
    category,
    ...(exitStatus === undefined ? {} : { exitStatus }),
    occurredAt,
  };
}

export function failureSentence(failure: Pick<TranscriptionFailure, 'category'>): string {
  switch (failure.category) {
    case 'model':
      return 'The transcriber model could not be loaded.';
    case 'memory':
      return 'There was not enough memory to transcribe this recording.';
    case 'audio':
      return 'This audio track could not be read.';
    case 'runtime':
      return 'Orvane’s transcriber could not start.';
    case 'no-speech':
      return 'No speech was found in this recording.';
    case 'unfinished':
      return 'The transcription did not finish.';
    default:
      return 'Whisper stopped before it could make a transcript.';
  }
}
