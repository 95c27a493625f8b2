// Narrowing a transcript of the whole recording to the blocks spoken inside an imported
// clip. Times stay those of the recording: nothing is shifted or renumbered.
import type { FinalCutOrigin } from './origin';

const BLANK_LINE = /\r?\n\s*\r?\n/;
const TIME_LINE = /(\d{2}):(\d{2}):(\d{2})[,.](\d{3})\s*-->\s*(\d{2}):(\d{2}):(\d{2})[,.](\d{3})/;
// SubRip times are whole milliseconds; this much either side of the clip still counts as inside.
const EDGE_TOLERANCE = 0.001;

/** Seconds of the time whose hours stand in the match's group `first`, rounded once. */
function seconds(time: RegExpExecArray, first: number): number {
  const milliseconds =
    Number(time[first]) * 3_600_000 + Number(time[first + 1]) * 60_000 + Number(time[first + 2]) * 1000 + Number(time[first + 3]);
  return milliseconds / 1000;
}

/** The blocks that lie wholly inside the clip's range, unchanged, joined by one blank line. */
export function filterSrtToClip(srtText: string, clip: Pick<FinalCutOrigin, 'rangeStart' | 'rangeDuration'>): string {
  const first = clip.rangeStart - EDGE_TOLERANCE;
  const last = clip.rangeStart + clip.rangeDuration + EDGE_TOLERANCE;
  return srtText
    .split(BLANK_LINE)
    .filter((block) => {
      const time = TIME_LINE.exec(block);
      if (!time) return false;
      return seconds(time, 1) >= first && seconds(time, 5) <= last;
    })
    .join('\n\n');
}
