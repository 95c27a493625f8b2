// Records of the transcript and story model. Every time is seconds of the source
// recording as a double, counted from the start of the recording, unless a member says
// it is a story (output) time.

export type Seconds = number;

/** One block of the transcript. */
export interface Cue {
  /** "cue-" and the block's position in the SubRip text, counted from 1. */
  id: string;
  start: Seconds;
  /** Always greater than `start`. */
  end: Seconds;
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
  originalStart?: Seconds;
  originalEnd?: Seconds;
  /** Boundaries refined with word timing, handles included; absent for a side not found. */
  alignedStart?: Seconds;
  alignedEnd?: Seconds;
  /** Boundaries set by hand, never negative; they override everything. */
  manualStart?: Seconds;
  manualEnd?: Seconds;
  /** Start of the first and end of the last spoken word of the passage. */
  speechStart?: Seconds;
  speechEnd?: Seconds;
  /** End of the word just before the passage and start of the word just after it. */
  previousSpeechEnd?: Seconds;
  nextSpeechStart?: Seconds;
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
  start: Seconds;
  end: Seconds;
  transcript: string;
  validation: QuoteValidation;
};

/** A resolved passage placed in the recording and on the story's time line. */
export type SourceRange<C extends Cut = Cut> = ResolvedCut<C> & {
  /** A frame boundary of the export rate's grid (a typed time on the frame nearest it). */
  sourceStart: Seconds;
  /** A frame boundary of that grid, at most the recording's last frame when its duration is known. */
  sourceEnd: Seconds;
  /** Story time: the sum of the lengths of the ranges before this one. */
  outputStart: Seconds;
  /** `outputStart` plus `sourceEnd` − `sourceStart`. */
  outputEnd: Seconds;
};

/** A timed word of the speech tool. */
export interface AlignmentWord {
  text: string;
  start: Seconds;
  end: Seconds;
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
