// The Final Cut Pro clip an interview came from, as the project document keeps it under
// `finalCutOrigin`. Members stand in the order they are stored; the optional ones are
// left out when the clip does not carry them.
import type { FinalCutClip } from '../interview';
import type { JsonValue } from '../model';

export interface FinalCutOrigin extends FinalCutClip {
  /** The dropped or chosen text, less its leading fcpxml document type declaration. */
  xml: string;
  /** The clip's name, else the asset's, else "Interview". */
  name: string;
  /** The original recording's path, decoded from its file URL. */
  path: string;
  assetId: string;
  uid?: string;
  /** The format's frame duration exactly as written ("1001/30000s"). */
  frameDuration: string;
  /** Seconds: the asset's start timecode (0 when absent). */
  assetStart: number;
  /** Seconds: the length of the original recording as Final Cut knows it. */
  assetDuration: number;
  /** Seconds from the start of the media file to the start of the clip, never negative. */
  rangeStart: number;
  /** Seconds: the clip's length. */
  rangeDuration: number;
  width: number;
  height: number;
  colorSpace?: string;
  /** 1 to 32. */
  audioChannels: number;
  audioRate?: string;
  /** 1 to 32. */
  audioSources: number;
  /** The asset's start exactly as written, else "0s". */
  assetStartTime: string;
  /** Added when the interview is created: the chosen audio stream's channels, counted from 1 ("1, 2"). */
  selectedAudioChannels?: string;
}

/**
 * A project document's clip, null for a project made otherwise. Opening read the stored
 * record (readClipOrigin), so the members the page relies on hold; the page made the rest.
 */
export function projectClip(origin: Record<string, JsonValue> | undefined): FinalCutOrigin | null {
  return (origin as FinalCutOrigin | undefined) ?? null;
}
