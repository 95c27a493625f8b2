// The pure rules of the new-interview flow.
import { placeMenu } from '../core';
import type { AudioStream, MediaInspection } from '../transcription';

export const isBlank = (text: string): boolean => text.trim() === '';

/** The name without its final "." and what follows it; a name without "." is unchanged. */
export function nameWithoutLastExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? name : name.slice(0, dot);
}

/** The last component of a path. */
export function lastPathComponent(path: string): string {
  const parts = path.split('/').filter((part) => part !== '');
  return parts[parts.length - 1] ?? path;
}

export function hasExtension(path: string, extension: string): boolean {
  return path.toLowerCase().endsWith(extension);
}

/**
 * The selected track's channel numbers in the recording, joined by ", ": the streams are
 * counted in order from channel 1, each spanning its channel count (1 when unknown).
 * Undefined when no stream has the selected index.
 */
export function selectedAudioChannels(streams: readonly AudioStream[], selected: number | null): string | undefined {
  let next = 1;
  for (const stream of streams) {
    const count = stream.channels !== null && stream.channels > 0 ? stream.channels : 1;
    if (stream.index === selected) {
      return Array.from({ length: count }, (_, offset) => String(next + offset)).join(', ');
    }
    next += count;
  }
  return undefined;
}

export interface CreateRuleInput {
  name: string;
  sourcePath: string | null;
  inspection: MediaInspection | null;
  sample: boolean;
  modelInstalled: boolean;
  downloading: boolean;
  creating: boolean;
}

/** Whether "Create interview" is enabled. A running transcription does not matter. */
export function canCreateInterview(input: CreateRuleInput): boolean {
  if (isBlank(input.name) || input.sourcePath === null) return false;
  if (input.inspection !== null && !input.sample && !input.modelInstalled) return false;
  return !input.downloading && !input.creating;
}

/** Whether the dialog offers "Download transcriber model". */
export function offersModelDownload(inspection: MediaInspection | null, sample: boolean, modelInstalled: boolean): boolean {
  return inspection !== null && !sample && !modelInstalled;
}

export type ImportKind = 'final-cut' | 'premiere' | 'video' | 'subtitle' | 'audio';

export function importKind(input: {
  finalCutClip: boolean;
  premiereRequest: boolean;
  inspection: MediaInspection | null;
  transcriptOnly: boolean;
}): ImportKind {
  if (input.finalCutClip) return 'final-cut';
  if (input.premiereRequest) return 'premiere';
  if (input.inspection?.hasVideo) return 'video';
  if (input.transcriptOnly) return 'subtitle';
  return 'audio';
}

/** A typed cut padding: never below 0; text that is not a number counts as 0. */
export function cutPaddingFromInput(text: string): number {
  const value = Number(text);
  return Number.isFinite(value) ? Math.max(0, value) : 0;
}

export const FRAME_RATE_CHOICES = [23.976, 24, 25, 29.97, 30, 50, 59.94, 60] as const;

/** The read-only frame rate of a recording whose rate was detected. */
export function detectedFrameRateText(fps: number): string {
  return `${fps} fps (detected)`;
}

/** Where the project menu opens for its "•••" button, kept inside the window. */
export function projectMenuPlace(
  button: { right: number; bottom: number },
  window: { width: number; height: number },
): { left: number; top: number } {
  return placeMenu(button, window, { fromButtonRight: 148, fromWindowRight: 160, fromWindowBottom: 116 });
}
