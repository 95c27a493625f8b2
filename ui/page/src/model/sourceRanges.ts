// Turning a version's passages into frame-accurate source ranges laid end to end on
// the story's time line. Every export, the review screen's story length and the editor
// hand-offs take their ranges from `sourceRangesFor`.

import { ceilTolerant, floorTolerant, frameAt, frameGridRate, toleranceAt } from './numbers';
import { mergeTouchingCuts, resolveCuts } from './passages';
import { recordingFrames, type RecordingLength } from './recordingFrames';
import type {
  Cue,
  EffectiveExportSettings,
  ExportSettings,
  Plan,
  ResolvedCut,
  SourceRange,
  SourceSeconds,
  StorySeconds,
} from './types';
import { addSeconds, sourceSeconds, storySeconds } from './types';

/** The members of the open project document that ranges and export settings read. */
export interface ExportProjectDocument {
  exportSettings: ExportSettings;
  cutPaddingSeconds?: number;
  leadingHandleSeconds?: number;
  trailingHandleSeconds?: number;
  /** The recording's facts; null for a recording without picture, absent without a recording. */
  sourceMedia?: { durationSeconds?: number | null; fps?: number | null; frameCount?: number | null } | null;
}

/** The open project as the range functions see it: its document and its transcript's cues. */
export interface OpenProjectView {
  document: ExportProjectDocument;
  cues: readonly Cue[];
}

export const DEFAULT_CUT_PADDING_SECONDS = 0.2;
export const DEFAULT_LEADING_HANDLE_SECONDS = 0.1;
export const DEFAULT_TRAILING_HANDLE_SECONDS = 0.15;

function isTime(value: unknown): value is SourceSeconds {
  return typeof value === 'number';
}

// Comparisons of a frame number with seconds × rate, with the same tolerance as snapping.
function frameAfter(frame: number, frames: number): boolean {
  return frame - frames > toleranceAt(frames);
}

function frameBefore(frame: number, frames: number): boolean {
  return frames - frame > toleranceAt(frames);
}

/**
 * The resolved passages as source ranges on whole frames of the rate's grid: starts
 * snapped down and ends up, padding on the sides that neither word timing nor the user
 * set, never inside the first or last word nor into the neighbouring words. A typed
 * (manual) time lies on the frame nearest it, and a passage lasts at least one frame, as
 * the XML export has always cut them: every output takes these frames, so a passage is
 * one cut everywhere. Ends are clamped to the recording's frames when its length is known
 * (`recordingFrames`: a duration in seconds, or what the inspection read of the picture).
 * A passage whose range comes out empty, or starts at or past the last frame, is left out.
 */
export function snapSourceRanges<C extends ResolvedCut>(
  cuts: readonly C[],
  fps: number,
  duration: number | string | RecordingLength | null | undefined,
  paddingSeconds: number = 0,
): (C & SourceRange)[] {
  const rate = frameGridRate(fps);
  const length = typeof duration === 'object' && duration !== null ? duration : { seconds: duration };
  const lastFrame = recordingFrames(length, rate) ?? Infinity;
  const padding = Number.isFinite(paddingSeconds) ? Math.max(0, paddingSeconds) : 0;

  const ranges: (C & SourceRange)[] = [];
  let storyTime = storySeconds(0);
  for (const cut of cuts) {
    const startManual = isTime(cut.manualStart);
    const endManual = isTime(cut.manualEnd);
    const startRefined = startManual || isTime(cut.alignedStart);
    const endRefined = endManual || isTime(cut.alignedEnd);

    let startFrame = floorTolerant((startRefined ? cut.start : cut.start - padding) * rate);
    let endFrame = ceilTolerant((endRefined ? cut.end : cut.end + padding) * rate);

    if (isTime(cut.speechStart) && frameAfter(startFrame, cut.speechStart * rate)) {
      startFrame = floorTolerant(cut.speechStart * rate);
    }
    if (isTime(cut.previousSpeechEnd) && frameBefore(startFrame, cut.previousSpeechEnd * rate)) {
      const clear = ceilTolerant(cut.previousSpeechEnd * rate);
      startFrame =
        isTime(cut.speechStart) && frameAfter(clear, cut.speechStart * rate)
          ? floorTolerant(cut.speechStart * rate)
          : clear;
    }
    if (isTime(cut.speechEnd) && frameBefore(endFrame, cut.speechEnd * rate)) {
      endFrame = ceilTolerant(cut.speechEnd * rate);
    }
    if (isTime(cut.nextSpeechStart) && frameAfter(endFrame, cut.nextSpeechStart * rate)) {
      const clear = floorTolerant(cut.nextSpeechStart * rate);
      endFrame =
        isTime(cut.speechEnd) && frameBefore(clear, cut.speechEnd * rate) ? ceilTolerant(cut.speechEnd * rate) : clear;
    }

    // Typed times are taken as they stand for the test of an empty passage.
    const start = startManual ? Math.max(0, cut.manualStart!) : Math.max(0, startFrame / rate);
    const end = endManual ? cut.manualEnd! : endFrame / rate;
    if (!(end > start)) continue;
    if (startManual) startFrame = frameAt(start, rate);
    if (endManual) endFrame = frameAt(end, rate);
    startFrame = Math.max(0, startFrame);
    if (startFrame >= lastFrame) continue;
    endFrame = Math.min(lastFrame, Math.max(startFrame + 1, endFrame));
    const sourceStart = sourceSeconds(startFrame / rate);
    const sourceEnd = sourceSeconds(endFrame / rate);

    const outputStart = storyTime;
    const outputEnd = addSeconds(outputStart, sourceEnd - sourceStart);
    ranges.push({ ...cut, sourceStart, sourceEnd, outputStart, outputEnd });
    storyTime = outputEnd;
  }
  return ranges;
}

/** Length of the story: where the last range ends on the story's time line. */
export function storyLength(ranges: readonly SourceRange[]): StorySeconds {
  return ranges[ranges.length - 1]?.outputEnd ?? storySeconds(0);
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

/** The open project's recording: the inspected one, else the duration the settings state. */
function recordingLengthOf(document: ExportProjectDocument, statedSeconds: string): RecordingLength {
  const media = document.sourceMedia;
  if (typeof media?.durationSeconds !== 'number') return { seconds: statedSeconds };
  return { seconds: media.durationSeconds, pictureRate: media.fps, pictureFrames: media.frameCount };
}

/**
 * The open project's export settings with the version's own timing settings taking
 * precedence, and the recording's frames counted on the grid of their rate; undefined
 * when no project is open.
 */
export function exportSettingsFor(
  plan: Plan,
  project: OpenProjectView | null | undefined,
): EffectiveExportSettings | undefined {
  if (!project) return undefined;
  const document = project.document;
  const timing = plan.timingSettings ?? {};
  const settings = document.exportSettings;
  const fps = numberOr(timing.fps, settings.fps);
  const sourceFrames = recordingFrames(recordingLengthOf(document, settings.sourceDuration), fps);
  return {
    ...settings,
    ...(sourceFrames === undefined ? {} : { sourceFrames }),
    fps,
    timelineOffsetSeconds: numberOr(timing.timelineOffsetSeconds, settings.timelineOffsetSeconds),
    timelineOffsetTimecode:
      typeof timing.timelineOffsetTimecode === 'string' ? timing.timelineOffsetTimecode : settings.timelineOffsetTimecode,
    timelineOffsetFps: numberOr(timing.timelineOffsetFps, settings.timelineOffsetFps),
    cutPaddingSeconds: numberOr(
      timing.cutPaddingSeconds,
      numberOr(document.cutPaddingSeconds, DEFAULT_CUT_PADDING_SECONDS),
    ),
    leadingHandleSeconds: numberOr(
      timing.leadingHandleSeconds,
      numberOr(document.leadingHandleSeconds, DEFAULT_LEADING_HANDLE_SECONDS),
    ),
    trailingHandleSeconds: numberOr(
      timing.trailingHandleSeconds,
      numberOr(document.trailingHandleSeconds, DEFAULT_TRAILING_HANDLE_SECONDS),
    ),
  };
}

/**
 * The version's passages as exports use them: touching passages merged, then resolved
 * against the open project's cues, each carrying its quote as its transcript.
 */
export function exportPassages<P extends Plan>(
  plan: P,
  project: OpenProjectView | null | undefined,
): ResolvedCut<P['cuts'][number]>[] {
  const cues = project?.cues ?? [];
  return resolveCuts(mergeTouchingCuts(plan, cues), cues).map((cut) => ({ ...cut, transcript: cut.quote ?? '' }));
}

/** The version's source ranges in story order; empty when no project is open. */
export function sourceRangesFor<P extends Plan>(
  plan: P,
  project: OpenProjectView | null | undefined,
): SourceRange<P['cuts'][number]>[] {
  const settings = exportSettingsFor(plan, project);
  if (!project || !settings) return [];
  // The frames the settings counted, on the grid the ranges are snapped to.
  const recording = { pictureFrames: settings.sourceFrames ?? null };
  return snapSourceRanges(exportPassages(plan, project), settings.fps, recording, settings.cutPaddingSeconds);
}
