// Lookups over one cue list, built once per operation so that resolving every passage
// of a long version does not rescan the whole transcript each time.

import type { Cue, SourceSeconds } from './types';

export interface CueIndex {
  readonly cues: readonly Cue[];
  /** Position of the first cue with each identifier. */
  readonly positionById: ReadonlyMap<string, number>;
  /**
   * When the starts never decrease, the largest end among the cues up to each position;
   * absent otherwise, and overlap queries scan the whole list.
   */
  readonly largestEndSoFar?: Float64Array;
}

export function indexCues(cues: readonly Cue[]): CueIndex {
  const positionById = new Map<string, number>();
  let ordered = true;
  const largestEndSoFar = new Float64Array(cues.length);
  let largest = -Infinity;
  for (let i = 0; i < cues.length; i++) {
    const cue = cues[i]!;
    if (!positionById.has(cue.id)) positionById.set(cue.id, i);
    if (Number.isNaN(cue.start) || Number.isNaN(cue.end)) ordered = false;
    if (i > 0 && !(cue.start >= cues[i - 1]!.start)) ordered = false;
    if (cue.end > largest) largest = cue.end;
    largestEndSoFar[i] = largest;
  }
  return ordered ? { cues, positionById, largestEndSoFar } : { cues, positionById };
}

/** Position of the first cue with the identifier, or −1. */
export function cuePosition(index: CueIndex, id: string): number {
  return index.positionById.get(id) ?? -1;
}

/** The first position at which `holds` turns true, for a condition that stays true once it holds. */
function firstPosition(length: number, holds: (position: number) => boolean): number {
  let low = 0;
  let high = length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (holds(middle)) high = middle;
    else low = middle + 1;
  }
  return low;
}

/** The texts of the cues with cue.end > start and cue.start < end, in list order, joined by one space. */
export function overlappingText(index: CueIndex, start: SourceSeconds, end: SourceSeconds): string {
  const { cues, largestEndSoFar } = index;
  let from = 0;
  let to = cues.length;
  if (largestEndSoFar) {
    // No cue before `from` ends after the start, and none from `to` on starts before the end.
    from = firstPosition(cues.length, (i) => largestEndSoFar[i]! > start);
    to = firstPosition(cues.length, (i) => !(cues[i]!.start < end));
  }
  const texts: string[] = [];
  for (let i = from; i < to; i++) {
    const cue = cues[i]!;
    if (cue.end > start && cue.start < end) texts.push(cue.text);
  }
  return texts.join(' ');
}
