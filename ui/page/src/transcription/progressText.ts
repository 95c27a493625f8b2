// The texts of the transcription status line and the model download banner.
import { roundHalfUp } from '../model';

/** Whole seconds as m:ss (minutes are not wrapped into hours). */
export function formatElapsed(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

export interface StatusLineInput {
  transcribing: boolean;
  stage: string;
  percent: number;
  elapsed: number;
  /** Cues in the open project's transcript. */
  cueCount: number;
}

export function transcriptionStatusLine(input: StatusLineInput): string {
  if (input.transcribing) {
    const percent = input.percent > 0 ? ` · ${roundHalfUp(input.percent)}%` : '';
    return `${input.stage}${percent} · ${formatElapsed(input.elapsed)}`;
  }
  if (input.cueCount > 0) return `${input.cueCount} transcript lines ready`;
  return 'Preparing your transcript';
}

export function speechModelLabel(model: string): string {
  return model === 'large-v3-turbo' ? 'Fast · large-v3-turbo' : 'Highest accuracy · large-v3';
}

export function downloadProgressLine(model: string, bytes: number, total: number, elapsed: number): string {
  const megabytes = (value: number) => roundHalfUp(value / 1_000_000);
  return `${speechModelLabel(model)} · ${megabytes(bytes)} / ${megabytes(total)} MB · ${formatElapsed(elapsed)}`;
}

/** How full the download bar is, in percent: at least 1, and 1 while the size is unknown. */
export function downloadBarPercent(bytes: number, total: number): number {
  if (!(total > 0)) return 1;
  return Math.min(100, Math.max(1, (bytes / total) * 100));
}
