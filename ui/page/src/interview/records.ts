// The records of the editor hand-offs that the new-interview dialog holds and stores.
// Their checking and making belong to the editor-bridge code; the dialog reads only the
// members named here and keeps the rest whole.
import type { JsonValue } from '../model';

export interface PremiereSourceRequest {
  jobId: string;
  source: { projectName?: JsonValue; durationTicks?: JsonValue; [member: string]: JsonValue | undefined };
  [member: string]: unknown;
}

export interface ResolveClipRequest {
  /** As the request named it: the bridge deletes the request by it. */
  jobId: unknown;
  source: { projectName?: JsonValue; [member: string]: JsonValue | undefined };
  [member: string]: unknown;
}

/** An imported Final Cut Pro clip, as the editor-bridge code reads it. */
export interface FinalCutClip {
  xml: string;
  name: string;
  path: string;
  frameDuration: string;
  assetDuration: number;
  rangeStart: number;
  rangeDuration: number;
  selectedAudioChannels?: string;
  [member: string]: JsonValue | undefined;
}

/** Premiere Pro's ticks per second. */
export const PREMIERE_TICKS_PER_SECOND = 254016000000;
