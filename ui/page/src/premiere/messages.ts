// The two messages the page exchanges with the Premiere panel: the clip request the panel
// writes and the story message the page builds from a version, with their checks and the
// conversion of recording seconds into Premiere frames. Tick values are exact integers of
// up to 24 digits, so every comparison and product of ticks is done on bigint.
import { isRecord } from '../core';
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

function isMessageText(value: unknown): value is string {
  return typeof value === 'string' && value.length >= 1 && value.length <= MAX_MESSAGE_TEXT;
}

/** The exact value of a tick text; undefined for anything else. */
function ticksOf(value: unknown): bigint | undefined {
  return typeof value === 'string' && TICK_TEXT.test(value) ? BigInt(value) : undefined;
}

// A path from the panel must be absolute, and a NUL would end it early on the native side.
function isAbsolutePath(value: string): boolean {
  return value.startsWith('/') && !value.includes('\0');
}

export function validatePremiereSource(source: unknown): asserts source is PremiereSource {
  const fail = () => {
    throw new Error(INVALID_SOURCE_TEXT);
  };
  if (!isRecord(source)) return fail();
  for (const member of ['projectId', 'projectPath', 'projectName', 'itemId', 'name', 'mediaPath']) {
    if (!isMessageText(source[member])) return fail();
  }
  if (!isAbsolutePath(source.mediaPath as string) || !isAbsolutePath(source.projectPath as string)) return fail();
  const duration = ticksOf(source.durationTicks);
  const start = ticksOf(source.startTicks);
  const perFrame = ticksOf(source.ticksPerFrame);
  if (duration === undefined || start === undefined || perFrame === undefined) return fail();
  if (duration === 0n || perFrame === 0n || perFrame > TICKS_PER_SECOND) return fail();
}

export function validatePremiereRequest(request: unknown): asserts request is PremiereRequest {
  if (!isRecord(request) || request.protocol !== PREMIERE_PROTOCOL) throw new Error(UPDATE_REQUIRED_TEXT);
  if (request.kind !== 'source' || !isJobId(request.jobId) || !isMessageText(request.createdAt)) {
    throw new Error(INVALID_REQUEST_TEXT);
  }
  validatePremiereSource(request.source);
}

function isFrame(value: unknown): value is number {
  return Number.isSafeInteger(value);
}

export function validatePremiereStory(story: unknown): asserts story is PremiereStory {
  if (!isRecord(story) || story.protocol !== PREMIERE_PROTOCOL) throw new Error(UPDATE_REQUIRED_TEXT);
  if (
    story.kind !== 'story' ||
    !isJobId(story.jobId) ||
    !isMessageText(story.versionId) ||
    !isMessageText(story.title) ||
    !isMessageText(story.createdAt)
  ) {
    throw new Error(INVALID_STORY_TEXT);
  }
  validatePremiereSource(story.source);
  const { audio } = story;
  if (
    !isRecord(audio) ||
    audio.preserveSourceChannels !== true ||
    !('transcriptionStream' in audio) ||
    !(audio.transcriptionStream === null || (Number.isInteger(audio.transcriptionStream) && (audio.transcriptionStream as number) >= 0))
  ) {
    throw new Error(INVALID_AUDIO_TEXT);
  }
  const { ranges } = story;
  if (!Array.isArray(ranges) || ranges.length < 1 || ranges.length > MAX_PASSAGES) throw new Error(PASSAGE_COUNT_TEXT);
  const duration = BigInt(story.source.durationTicks);
  const perFrame = BigInt(story.source.ticksPerFrame);
  for (const range of ranges as unknown[]) {
    if (
      !isRecord(range) ||
      !isMessageText(range.name) ||
      !isFrame(range.startFrame) ||
      !isFrame(range.endFrame) ||
      range.startFrame < 0 ||
      range.endFrame <= range.startFrame ||
      BigInt(range.endFrame) * perFrame > duration
    ) {
      throw new Error(PASSAGE_OUTSIDE_TEXT);
    }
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
