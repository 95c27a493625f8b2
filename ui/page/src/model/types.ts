// Records of the transcript and story model. Every time is seconds as a double, either of
// the source recording (`SourceSeconds`) or of the assembled story (`StorySeconds`); the
// two are distinct types so that one cannot be passed where the other is meant.

declare const timeLine: unique symbol;

/** Seconds of the source recording, counted from its start. */
export type SourceSeconds = number & { readonly [timeLine]: 'source' };
/** Seconds of the assembled story (a version's output), counted from its start. */
export type StorySeconds = number & { readonly [timeLine]: 'story' };
/** A length of time: the same on either time line. */
export type Seconds = number;

/** A plain number (read from a file, a field or arithmetic) taken as a time of the recording. */
export function sourceSeconds(value: number): SourceSeconds {
  return value as SourceSeconds;
}

/** A plain number taken as a time of the story. */
export function storySeconds(value: number): StorySeconds {
  return value as StorySeconds;
}

/** The time `duration` seconds after `time`, on the same time line. */
export function addSeconds<T extends SourceSeconds | StorySeconds>(time: T, duration: Seconds): T {
  return (time + duration) as T;
}

/** One block of the transcript. */
export interface Cue {
  /** "cue-" and the block's position in the SubRip text, counted from 1. */
  id: string;
  start: SourceSeconds;
  /** Always greater than `start`. */
  end: SourceSeconds;
  /** The block's text lines joined by one space, trimmed; never empty. */
  text: string;
}

/** Whether a side of a passage was placed on timed words. */
export type AlignmentMark = 'aligned' | 'check';

/**
 * One passage of a story version. Members not named here are carried unchanged by every
 * operation of the model, so callers may pass richer records.
 */
export interface Cut {
  id: string;
  name: string;
  startCueId: string;
  endCueId: string;
  quote: string;
  confidence: number;
  notes: string;
  /** The cue-based span that word timing started from; once present it replaces the cue times. */
  originalStart?: SourceSeconds;
  originalEnd?: SourceSeconds;
  /** Boundaries refined with word timing, handles included; absent for a side not found. */
  alignedStart?: SourceSeconds;
  alignedEnd?: SourceSeconds;
  /** Boundaries set by hand, never negative; they override everything. */
  manualStart?: SourceSeconds;
  manualEnd?: SourceSeconds;
  /** Start of the first and end of the last spoken word of the passage. */
  speechStart?: SourceSeconds;
  speechEnd?: SourceSeconds;
  /** End of the word just before the passage and start of the word just after it. */
  previousSpeechEnd?: SourceSeconds;
  nextSpeechStart?: SourceSeconds;
  alignmentStart?: AlignmentMark;
  alignmentEnd?: AlignmentMark;
  /** "aligned" when both sides were found. */
  alignment?: AlignmentMark;
}

export type QuoteStatus = 'match' | 'partial' | 'warning';

export interface QuoteValidation {
  status: QuoteStatus;
  message: string;
}

/** A passage with its effective times, the text of the cues it overlaps and its quote check. */
export type ResolvedCut<C extends Cut = Cut> = C & {
  start: SourceSeconds;
  end: SourceSeconds;
  transcript: string;
  validation: QuoteValidation;
};

/** A resolved passage placed in the recording and on the story's time line. */
export type SourceRange<C extends Cut = Cut> = ResolvedCut<C> & {
  /** A frame boundary of the export rate's grid (a typed time on the frame nearest it). */
  sourceStart: SourceSeconds;
  /** A frame boundary of that grid, at most the recording's last frame when its duration is known. */
  sourceEnd: SourceSeconds;
  /** Story time: the sum of the lengths of the ranges before this one. */
  outputStart: StorySeconds;
  /** `outputStart` plus `sourceEnd` − `sourceStart`. */
  outputEnd: StorySeconds;
};

/** A timed word of the speech tool. */
export interface AlignmentWord {
  text: string;
  start: SourceSeconds;
  end: SourceSeconds;
  confidence?: number | null;
}

/** Lead-in before the first and tail after the last timed word of a passage. */
export interface AlignmentHandles {
  leading: Seconds;
  trailing: Seconds;
}

/** Picture and timeline facts of a project, used by ranges, exports and editor hand-offs. */
export interface ExportSettings {
  /** Frames per second at the real rate (29.97, 30000/1001, 25...). */
  fps: number;
  audioChannels: number;
  sourceStartTimecode: string;
  /** Path of the recording; empty when none is linked. */
  sourcePath: string;
  /** The recording's length in seconds written as a decimal number; empty when unknown. */
  sourceDuration: string;
  paddingFrames: number;
  width: number;
  height: number;
  timelineOffsetSeconds: number;
  timelineOffsetTimecode: string;
  timelineOffsetFps: number;
}

/** A version's own override of the project's timing, each member optional. */
export interface TimingSettings {
  fps?: number;
  timelineOffsetSeconds?: number;
  timelineOffsetTimecode?: string;
  timelineOffsetFps?: number;
  cutPaddingSeconds?: number;
  leadingHandleSeconds?: number;
  trailingHandleSeconds?: number;
}

/** The project's export settings with the version's timing overrides applied. */
export interface EffectiveExportSettings extends ExportSettings {
  /**
   * The recording's frames on the grid of `fps` (`recordingFrames`), the count the ranges
   * are clamped to and every writer takes; absent when the recording's length is unknown.
   */
  sourceFrames?: number;
  cutPaddingSeconds: Seconds;
  leadingHandleSeconds: Seconds;
  trailingHandleSeconds: Seconds;
}

/** Progress of a version that is still being prepared. */
export interface PlanProcessing {
  stage: string;
  percent: number;
  failed?: string;
}

/**
 * A story version, as far as the model reads it. The project document keeps more
 * members; they are carried unchanged.
 */
export interface Plan<C extends Cut = Cut> {
  cuts: C[];
  processing?: PlanProcessing | null;
  provider?: string;
  editorialTrace?: unknown;
  timingSettings?: TimingSettings | null;
}
