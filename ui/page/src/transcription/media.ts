// What the native media commands answer, checked before the page relies on it.
import { isRecord } from '../core';
import type { SourceMedia } from '../model';

export interface AudioStream {
  /** The stream's position among all streams of the container; every `audioStream` argument takes it. */
  index: number;
  label: string;
  isDefault: boolean;
  channels: number | null;
}

export interface MediaInspection {
  path: string;
  name: string;
  durationSeconds: number;
  hasVideo: boolean;
  frameRateDetected: boolean;
  sourceMedia: SourceMedia | null;
  /** Never empty: a recording without sound is refused by the inspection. */
  audioStreams: AudioStream[];
}

export interface LocalTranscription {
  srtText: string;
  durationSeconds: number;
  engineVersion: string;
}

export const UNREADABLE_INSPECTION = 'The media inspector returned invalid information.';
export const UNREADABLE_TRANSCRIPTION = 'The transcriber returned an unreadable result.';

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function readSourceMedia(value: unknown): SourceMedia | null | undefined {
  if (value === null) return null;
  if (
    !isRecord(value) ||
    typeof value.path !== 'string' ||
    typeof value.name !== 'string' ||
    !isNumber(value.durationSeconds) ||
    !isNumber(value.width) ||
    !isNumber(value.height) ||
    !isNumber(value.fps) ||
    !isNumber(value.audioChannels)
  ) {
    return undefined;
  }
  return {
    path: value.path,
    name: value.name,
    durationSeconds: value.durationSeconds,
    width: value.width,
    height: value.height,
    fps: value.fps,
    audioChannels: value.audioChannels,
    ...(isNumber(value.frameCount) && Number.isSafeInteger(value.frameCount) && value.frameCount > 0 ? { frameCount: value.frameCount } : {}),
  };
}

function readAudioStream(value: unknown): AudioStream | undefined {
  if (!isRecord(value) || !isNumber(value.index) || typeof value.label !== 'string' || typeof value.isDefault !== 'boolean') {
    return undefined;
  }
  const channels = isNumber(value.channels) ? value.channels : null;
  return { index: value.index, label: value.label, isDefault: value.isDefault, channels };
}

/** The answer of `inspect_media`; anything of another shape is refused. */
export function readInspection(value: unknown): MediaInspection {
  if (
    !isRecord(value) ||
    typeof value.path !== 'string' ||
    typeof value.name !== 'string' ||
    !isNumber(value.durationSeconds) ||
    typeof value.hasVideo !== 'boolean' ||
    typeof value.frameRateDetected !== 'boolean' ||
    !Array.isArray(value.audioStreams)
  ) {
    throw new Error(UNREADABLE_INSPECTION);
  }
  const sourceMedia = readSourceMedia(value.sourceMedia);
  const audioStreams = value.audioStreams.map(readAudioStream);
  if (sourceMedia === undefined || audioStreams.length === 0 || audioStreams.some((stream) => stream === undefined)) {
    throw new Error(UNREADABLE_INSPECTION);
  }
  return {
    path: value.path,
    name: value.name,
    durationSeconds: value.durationSeconds,
    hasVideo: value.hasVideo,
    frameRateDetected: value.frameRateDetected,
    sourceMedia,
    audioStreams: audioStreams as AudioStream[],
  };
}

/** The answer of `transcribe_local_media`. */
export function readLocalTranscription(value: unknown): LocalTranscription {
  if (!isRecord(value) || typeof value.srtText !== 'string') throw new Error(UNREADABLE_TRANSCRIPTION);
  return {
    srtText: value.srtText,
    durationSeconds: isNumber(value.durationSeconds) ? value.durationSeconds : 0,
    engineVersion: typeof value.engineVersion === 'string' ? value.engineVersion : '',
  };
}

/** The index of the first default stream, else of the first stream; null without streams. */
export function defaultAudioStream(streams: readonly AudioStream[]): number | null {
  return (streams.find((stream) => stream.isDefault) ?? streams[0])?.index ?? null;
}

/** The choices of an "Audio track" select: each stream by its label, valued with its index. */
export function audioStreamChoices(streams: readonly AudioStream[]): { value: number; label: string }[] {
  return streams.map((stream) => ({ value: stream.index, label: stream.label }));
}
