// What the native media commands answer, checked before the page relies on it.
import { valid } from '../core';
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

// The video stream's own picture count, where inspection knows it; anything but a positive
// whole number counts as unknown.
const PICTURE_COUNT = valid.withDefault(
  valid.map(valid.number, (count) => (Number.isSafeInteger(count) && count > 0 ? count : undefined)),
  () => undefined,
);

const SOURCE_MEDIA = valid.objectOnly({
  path: valid.string,
  name: valid.string,
  durationSeconds: valid.number,
  width: valid.number,
  height: valid.number,
  fps: valid.number,
  audioChannels: valid.number,
  frameCount: valid.optional(PICTURE_COUNT),
});

// A channel count of another kind counts as unknown.
const AUDIO_STREAM = valid.objectOnly({
  index: valid.number,
  label: valid.string,
  isDefault: valid.boolean,
  channels: valid.withDefault(valid.number, () => null),
});

const INSPECTION = valid.objectOnly({
  path: valid.string,
  name: valid.string,
  durationSeconds: valid.number,
  hasVideo: valid.boolean,
  frameRateDetected: valid.boolean,
  sourceMedia: valid.nullable(SOURCE_MEDIA),
  audioStreams: valid.arrayOf(AUDIO_STREAM),
});

const LOCAL_TRANSCRIPTION = valid.objectOnly({
  srtText: valid.string,
  durationSeconds: valid.withDefault(valid.number, () => 0),
  engineVersion: valid.withDefault(valid.string, () => ''),
});

// What shows a recording without picture (`sourceMedia` null) or without sound (no audio
// streams) before the rest of the answer is read.
const PICTURE_AND_SOUND = valid.orEmpty(
  valid.objectOnly({
    sourceMedia: valid.anything,
    audioStreams: valid.withDefault(valid.arrayOf(valid.anything), () => undefined),
  }),
);

/**
 * The answer of `inspect_media`; anything of another shape is refused. With
 * `withoutPictureOrSound`, a recording that the answer shows to lack either is refused with
 * that text first, whatever the rest of the answer holds.
 */
export function readInspection(value: unknown, withoutPictureOrSound?: string): MediaInspection {
  if (withoutPictureOrSound !== undefined) {
    const { sourceMedia, audioStreams } = PICTURE_AND_SOUND.validate(value);
    if (sourceMedia === null || audioStreams?.length === 0) throw new Error(withoutPictureOrSound);
  }
  const inspection = valid.readOrThrow(INSPECTION, value, UNREADABLE_INSPECTION);
  if (inspection.audioStreams.length === 0) throw new Error(UNREADABLE_INSPECTION);
  return inspection;
}

/** The answer of `transcribe_local_media`. */
export function readLocalTranscription(value: unknown): LocalTranscription {
  return valid.readOrThrow(LOCAL_TRANSCRIPTION, value, UNREADABLE_TRANSCRIPTION);
}

/** The index of the first default stream, else of the first stream; null without streams. */
export function defaultAudioStream(streams: readonly AudioStream[]): number | null {
  return (streams.find((stream) => stream.isDefault) ?? streams[0])?.index ?? null;
}

/** The choices of an "Audio track" select: each stream by its label, valued with its index. */
export function audioStreamChoices(streams: readonly AudioStream[]): { value: number; label: string }[] {
  return streams.map((stream) => ({ value: stream.index, label: stream.label }));
}
