// How many frames of the recording there are to cut from. The ranges and every writer
// take this one count, so that no output ends a passage later than another or names a
// picture the recording does not have.

import { frameGridRate, readNumberText, roundHalfUp } from './numbers';

/** What is known of the recording's length. */
export interface RecordingLength {
  /** How long the recording lasts in seconds (its container's duration, or the stated one). */
  seconds?: number | string | null;
  /**
   * The picture's own frame rate; absent for a recording without picture, or where
   * `pictureFrames` are already counted on the grid asked for.
   */
  pictureRate?: number | null;
  /** The pictures of the video stream, where the media inspection read them. */
  pictureFrames?: number | null;
}

// Durations are written to the microsecond: one that ends within a microsecond of a
// frame's end holds that frame.
const DURATION_TOLERANCE_SECONDS = 1e-6;

/** The whole frames of `frameSeconds` each that a duration holds. */
export function wholeFrames(seconds: number, frameSeconds: number): number {
  return Math.floor((seconds + DURATION_TOLERANCE_SECONDS) / frameSeconds);
}

const positive = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value > 0;

/**
 * The recording's frames on the grid of `fps` (an NTSC rate given as a decimal counts as
 * the exact one), at least one; undefined when its length is unknown. The picture is
 * counted on its own grid: the video stream's pictures where the inspection read them,
 * else the whole frames of the recording's duration, so a duration that ends inside a
 * frame (the sound running on past the last picture, as it often does) never counts a
 * picture that is not there. On another grid the count is the frame nearest the end of
 * the last picture.
 */
export function recordingFrames(length: RecordingLength, fps: number): number | undefined {
  const grid = frameGridRate(fps);
  const own = positive(length.pictureRate) ? frameGridRate(length.pictureRate) : grid;
  let pictures: number | undefined;
  if (positive(length.pictureFrames) && Number.isSafeInteger(length.pictureFrames)) {
    pictures = length.pictureFrames;
  } else {
    const seconds = readNumberText(length.seconds);
    if (seconds !== undefined && seconds > 0) pictures = wholeFrames(seconds, 1 / own);
  }
  if (pictures === undefined) return undefined;
  return Math.max(1, own === grid ? pictures : roundHalfUp((pictures * grid) / own));
}
