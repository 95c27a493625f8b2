// The two messages the page exchanges with the Premiere panel: the clip request the panel
// writes and the story message the page builds from a version, with their checks and the
// conversion of recording seconds into Premiere frames. Tick values are exact integers of
// up to 24 digits, so every comparison and product of ticks is done on bigint.
import { valid, type Validator } from '../core';
import { PREMIERE_TICKS_PER_SECOND } from '../interview';
import { roundHalfUp, type JsonValue, type SourceSeconds } from '../model';

export const PREMIERE_PROTOCOL = 1;
/** Premiere Pro's ticks per second, exact. */
export const TICKS_PER_SECOND = BigInt(PREMIERE_TICKS_PER_SECOND);
export const MAX_MESSAGE_TEXT = 4096;
export const MAX_PASSAGES = 500;

export const UPDATE_REQUIRED_TEXT = 'Update required: the app and panel use different connection versions.';
export const INVALID_REQUEST_TEXT = 'Invalid Premiere request.';
export const INVALID_STORY_TEXT = 'Invalid Premiere story.';
export const INVALID_SOURCE_TEXT = 'Invalid Premiere source. Select one saved-project recording again.';
export const INVALID_AUDIO_TEXT = 'Invalid audio selection.';
export const PASSAGE_COUNT_TEXT = 'A story must contain between 1 and 500 passages.';
export const PASSAGE_OUTSIDE_TEXT = 'A passage falls outside the original recording.';

/** The clip in a saved Premiere project that a request names; members the panel adds travel along. */
export interface PremiereSource {
  projectId: string;
  projectPath: string;
  projectName: string;
  itemId: string;
  name: string;
  mediaPath: string;
  durationTicks: string;
  startTicks: string;
  ticksPerFrame: string;
  [member: string]: JsonValue;
}

export interface PremiereRequest {
  protocol: 1;
  kind: 'source';
  jobId: string;
  createdAt: string;
  source: PremiereSource;
  [member: string]: unknown;
}

/** One passage in Premiere frames of the source: first frame and end frame (exclusive). */
export interface PremiereRange {
  name: string;
  startFrame: number;
  endFrame: number;
}

export interface PremiereStory {
  protocol: 1;
  kind: 'story';
  jobId: string;
  createdAt: string;
  source: PremiereSource;
  versionId: string;
  title: string;
  audio: { transcriptionStream: number | null; preserveSourceChannels: true };
  ranges: PremiereRange[];
}

/** A passage as the story is built from it: its name and its seconds of the recording. */
export interface StoryPassage {
  name: string;
  sourceStart: SourceSeconds;
  sourceEnd: SourceSeconds;
}

const JOB_ID = /^[A-Za-z0-9-]{8,80}$/;
const TICK_TEXT = /^[0-9]{1,24}$/;

export function isJobId(value: unknown): value is string {
  return typeof value === 'string' && JOB_ID.test(value);
}

/** The value as `inner` types it, refused also when `accepts` says no. */
function accepted<T>(inner: Validator<T>, expected: valid.Expected, accepts: (value: T) => boolean): Validator<T> {
  return {
    validate(value) {
      const checked = inner.validate(value);
      if (!accepts(checked)) throw new valid.ValidationError({ missing: false, expected });
      return checked;
    },
  };
}

const MESSAGE_TEXT = accepted(valid.string, 'text', (text) => text.length >= 1 && text.length <= MAX_MESSAGE_TEXT);
const JOB_ID_TEXT = accepted(valid.string, 'text', (text) => JOB_ID.test(text));
// A path from the panel must be absolute, and a NUL would end it early on the native side.
const ABSOLUTE_PATH = accepted(MESSAGE_TEXT, 'text', (path) => path.startsWith('/') && !path.includes('\0'));
/** A tick count as exact digits; `accepts` judges its exact value. */
const ticks = (accepts: (count: bigint) => boolean = () => true) =>
  accepted(valid.string, 'text', (text) => TICK_TEXT.test(text) && accepts(BigInt(text)));

const SOURCE = valid.object({
  projectId: MESSAGE_TEXT,
  projectPath: ABSOLUTE_PATH,
  projectName: MESSAGE_TEXT,
  itemId: MESSAGE_TEXT,
  name: MESSAGE_TEXT,
  mediaPath: ABSOLUTE_PATH,
  durationTicks: ticks((count) => count !== 0n),
  startTicks: ticks(),
  ticksPerFrame: ticks((count) => count !== 0n && count <= TICKS_PER_SECOND),
});

// Any message that is not an object of this protocol comes from a panel of another version.
const PROTOCOL = valid.objectWith({ protocol: valid.literal(PREMIERE_PROTOCOL) }, valid.anything);

const REQUEST = valid.object({ kind: valid.literal('source'), jobId: JOB_ID_TEXT, createdAt: MESSAGE_TEXT });

const STORY = valid.object({
  kind: valid.literal('story'),
  jobId: JOB_ID_TEXT,
  versionId: MESSAGE_TEXT,
  title: MESSAGE_TEXT,
  createdAt: MESSAGE_TEXT,
});

const AUDIO = valid.object({
  preserveSourceChannels: valid.literal(true),
  transcriptionStream: valid.nullable(accepted(valid.number, 'number', (stream) => Number.isInteger(stream) && stream >= 0)),
});

const RANGE_LIST = accepted(valid.arrayOf(valid.anything), 'list', (ranges) => ranges.length >= 1 && ranges.length <= MAX_PASSAGES);

// A passage's end after its start is checked with the source's frames.
const FRAME = accepted(valid.number, 'number', (frame) => Number.isSafeInteger(frame) && frame >= 0);
const RANGES = valid.arrayOf(valid.object({ name: MESSAGE_TEXT, startFrame: FRAME, endFrame: FRAME }));

function readSource(source: unknown): valid.Validated<typeof SOURCE> {
  return valid.readOrThrow(SOURCE, source, INVALID_SOURCE_TEXT);
}

export function validatePremiereSource(source: unknown): asserts source is PremiereSource {
  readSource(source);
}

export function validatePremiereRequest(request: unknown): asserts request is PremiereRequest {
  const message = valid.readOrThrow(PROTOCOL, request, UPDATE_REQUIRED_TEXT);
  valid.readOrThrow(REQUEST, message, INVALID_REQUEST_TEXT);
  readSource(message.source);
}

export function validatePremiereStory(story: unknown): asserts story is PremiereStory {
  const message = valid.readOrThrow(PROTOCOL, story, UPDATE_REQUIRED_TEXT);
  valid.readOrThrow(STORY, message, INVALID_STORY_TEXT);
  const source = readSource(message.source);
  valid.readOrThrow(AUDIO, message.audio, INVALID_AUDIO_TEXT);
  const listed = valid.readOrThrow(RANGE_LIST, message.ranges, PASSAGE_COUNT_TEXT);
  const ranges = valid.readOrThrow(RANGES, listed, PASSAGE_OUTSIDE_TEXT);
  const duration = BigInt(source.durationTicks);
  const perFrame = BigInt(source.ticksPerFrame);
  for (const range of ranges) {
    if (range.endFrame <= range.startFrame || BigInt(range.endFrame) * perFrame > duration) throw new Error(PASSAGE_OUTSIDE_TEXT);
  }
}

/** Frames per second of the source (floating point). */
export function premiereFrameRate(source: PremiereSource): number {
  return Number(TICKS_PER_SECOND) / Number(BigInt(source.ticksPerFrame));
}

/** The source's length in seconds, with the whole seconds taken exactly before the fraction. */
export function premiereDurationSeconds(source: PremiereSource): number {
  const ticks = BigInt(source.durationTicks);
  return Number(ticks / TICKS_PER_SECOND) + Number(ticks % TICKS_PER_SECOND) / Number(TICKS_PER_SECOND);
}

/**
 * The story message of a version, checked as the panel will read it. Each edge of a passage
 * lies on the frame nearest it, as in every output, and a passage lasts at least one frame,
 * inside the recording's whole frames; a passage that collapses there is kept, so the check
 * refuses the story rather than sending it short.
 */
export function buildPremiereStory(
  source: unknown,
  versionId: string,
  title: string,
  ranges: readonly StoryPassage[],
  transcriptionStream: number | null,
  jobId: string,
  createdAt: string = new Date().toISOString(),
): PremiereStory {
  validatePremiereSource(source);
  const rate = premiereFrameRate(source);
  const frameCount = BigInt(source.durationTicks) / BigInt(source.ticksPerFrame);
  const story: PremiereStory = {
    protocol: PREMIERE_PROTOCOL,
    kind: 'story',
    jobId,
    createdAt,
    source: { ...source },
    versionId,
    title,
    audio: { transcriptionStream, preserveSourceChannels: true },
    ranges: ranges.map((range) => {
      const startFrame = Math.max(0, roundHalfUp(range.sourceStart * rate));
      const end = Math.max(startFrame + 1, roundHalfUp(range.sourceEnd * rate));
      return {
        name: range.name,
        startFrame,
        endFrame: Number.isSafeInteger(end) && BigInt(end) > frameCount ? Number(frameCount) : end,
      };
    }),
  };
  validatePremiereStory(story);
  return story;
}
