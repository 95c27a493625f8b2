// The records of the editor hand-offs that the new-interview dialog holds and stores.
// Their checking and making belong to the editor-bridge code; the dialog reads only the
// members named here and keeps the rest whole.
import type { JsonValue, StoredClipOrigin } from '../model';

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

/**
 * An imported Final Cut Pro clip, as the dialog holds it and the project stores it; the
 * editor-bridge code makes and reads it.
 */
export type FinalCutClip = StoredClipOrigin;

/** Premiere Pro's ticks per second. */
export const PREMIERE_TICKS_PER_SECOND = 254016000000;
