// The editor-bridge code narrows a transcript to an imported Final Cut Pro clip's range.
// It registers that filter here when it loads; a page without it keeps the transcript whole.
import type { JsonValue } from '../model';

export type ClipTranscriptFilter = (srtText: string, clip: Record<string, JsonValue>) => string;

let filter: ClipTranscriptFilter | null = null;

export function registerClipTranscriptFilter(next: ClipTranscriptFilter | null): void {
  filter = next;
}

export function transcriptForClip(srtText: string, clip: Record<string, JsonValue> | undefined): string {
  return clip && filter ? filter(srtText, clip) : srtText;
}
