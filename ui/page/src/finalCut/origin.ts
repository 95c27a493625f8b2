// The Final Cut Pro clip an interview came from, as the project document keeps it under
// `finalCutOrigin`. Members stand in the order they are stored; the optional ones are
// left out when the clip does not carry them. A clip read from Final Cut XML always has
// its asset id, asset start, audio channels and sources, but a stored record may lack them,
// and their readers fall back (to the start in seconds, one source, the export's channels).
import { valid, type Validator } from '../core';
import type { StoredClipOrigin } from '../model';

// A type alias, not an interface: the clip then is a `StoredClipOrigin` as it stands (an
// interface would need an index signature of its own for the stored record's JSON members).
export type FinalCutOrigin = {
  /** The dropped or chosen text, less its leading fcpxml document type declaration. */
  xml: string;
  /** The clip's name, else the asset's, else "Interview". */
  name: string;
  /** The original recording's path, decoded from its file URL. */
  path: string;
  assetId?: string;
  uid?: string;
  /** The format's frame duration exactly as written ("1001/30000s"). */
  frameDuration: string;
  /** Seconds: the asset's start timecode (0 when absent). */
  assetStart?: number;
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
  audioChannels?: number;
  audioRate?: string;
  /** 1 to 32. */
  audioSources?: number;
  /** The asset's start exactly as written, else "0s". */
  assetStartTime?: string;
  /** Added when the interview is created: the chosen audio stream's channels, counted from 1 ("1, 2"). */
  selectedAudioChannels?: string;
};

const { string, number, optional } = valid;

// Every member the clip's readers (the source bar, Locate recording, the FCPXML writer)
// take; the members not named stay in the record as stored.
const FINAL_CUT_ORIGIN: Validator<FinalCutOrigin> = valid.object({
  xml: string,
  name: string,
  path: string,
  assetId: optional(string),
  uid: optional(string),
  frameDuration: string,
  assetStart: optional(number),
  assetDuration: number,
  rangeStart: number,
  rangeDuration: number,
  width: number,
  height: number,
  colorSpace: optional(string),
  audioChannels: optional(number),
  audioRate: optional(string),
  audioSources: optional(number),
  assetStartTime: optional(string),
  selectedAudioChannels: optional(string),
});

const CLIP: Validator<FinalCutOrigin | null> = valid.withDefault(FINAL_CUT_ORIGIN, () => null);

/**
 * A project document's clip (or the dialog's), null for a project made otherwise and for
 * a stored record that lacks a member the clip's readers rely on.
 */
export function projectClip(origin: StoredClipOrigin | undefined): FinalCutOrigin | null {
  return CLIP.validate(origin);
}
