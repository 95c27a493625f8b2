// What the project settings dialog's fields write into the open document.
import { parseTimecode, type ExportSettings, type ProjectDocument } from '../model';

export const DEFAULT_FRAME_RATE = 25;

/** A typed frame rate; 0, a negative number or no number at all gives 25. */
export function frameRateFromInput(text: string): number {
  const value = text.trim() === '' ? NaN : Number(text);
  return Number.isFinite(value) && value > 0 ? value : DEFAULT_FRAME_RATE;
}

/**
 * The offset in seconds that goes with a timecode text at a rate, so that exports that
 * time by the seconds and those that show the text agree; an offset that does not read
 * at that rate keeps the seconds it had.
 */
function offsetSeconds(settings: ExportSettings, text: string, fps: number): number {
  return parseTimecode(text, fps) ?? settings.timelineOffsetSeconds;
}

/** A new frame rate: the timeline's rate follows it, and so does the offset in seconds. */
export function withFrameRate(settings: ExportSettings, text: string): ExportSettings {
  const fps = frameRateFromInput(text);
  return {
    ...settings,
    fps,
    timelineOffsetFps: fps,
    timelineOffsetSeconds: offsetSeconds(settings, settings.timelineOffsetTimecode, fps),
  };
}

/** A new timecode offset text, taken as typed. */
export function withTimecodeOffset(settings: ExportSettings, text: string): ExportSettings {
  return {
    ...settings,
    timelineOffsetTimecode: text,
    timelineOffsetSeconds: offsetSeconds(settings, text, settings.timelineOffsetFps),
  };
}

export type SecondsSetting = 'cutPaddingSeconds' | 'leadingHandleSeconds' | 'trailingHandleSeconds';

export const SECONDS_DEFAULTS: Record<SecondsSetting, number> = {
  cutPaddingSeconds: 0.2,
  leadingHandleSeconds: 0.1,
  trailingHandleSeconds: 0.15,
};

/** A stored seconds setting, or its default when the document has none. */
export function secondsSetting(document: ProjectDocument, key: SecondsSetting): number {
  const value = document[key];
  return typeof value === 'number' && Number.isFinite(value) ? value : SECONDS_DEFAULTS[key];
}
