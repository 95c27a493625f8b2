// Passages of a story version: their effective times against the transcript, merging
// passages that touch, and the small measures and labels the screens show.

import { cuePosition, indexCues, overlappingText, type CueIndex } from './cueIndex';
import { QUOTE_MESSAGES, validateQuote } from './quotes';
import { sourceSeconds, type Cue, type Cut, type Plan, type ResolvedCut, type Seconds, type SourceSeconds } from './types';

interface EffectiveTimes {
  start: SourceSeconds;
  end: SourceSeconds;
  /** The start cue is not after the end cue in the list (a missing cue counts as −1). */
  cueOrderHolds: boolean;
}

function isTime(value: unknown): value is SourceSeconds {
  return typeof value === 'number';
}

/** Manual beats aligned beats original beats the cue times. */
function effectiveTimes(cut: Cut, index: CueIndex): EffectiveTimes {
  const startPosition = cuePosition(index, cut.startCueId);
  const endPosition = cuePosition(index, cut.endCueId);
  const baseStart = isTime(cut.originalStart) ? cut.originalStart : (index.cues[startPosition]?.start ?? sourceSeconds(0));
  const baseEnd = isTime(cut.originalEnd) ? cut.originalEnd : (index.cues[endPosition]?.end ?? sourceSeconds(0));
  const start = isTime(cut.manualStart) ? cut.manualStart : isTime(cut.alignedStart) ? cut.alignedStart : baseStart;
  const end = isTime(cut.manualEnd) ? cut.manualEnd : isTime(cut.alignedEnd) ? cut.alignedEnd : baseEnd;
  return { start, end, cueOrderHolds: startPosition <= endPosition };
}

export function resolveCutIndexed<C extends Cut>(cut: C, index: CueIndex): ResolvedCut<C> {
  const { start, end, cueOrderHolds } = effectiveTimes(cut, index);
  const transcript = overlappingText(index, start, end);
  const validation =
    cueOrderHolds && end > start
      ? validateQuote(cut.quote, transcript)
      : { status: 'warning' as const, message: QUOTE_MESSAGES.invalidBoundaries };
  return { ...cut, start, end, transcript, validation };
}

/** The passage with its effective start and end, the text of the cues it overlaps and its quote check. */
export function resolveCut<C extends Cut>(cut: C, cues: readonly Cue[]): ResolvedCut<C> {
  return resolveCutIndexed(cut, indexCues(cues));
}

/** Every passage of the version resolved, in story order. */
export function resolveCuts<C extends Cut>(plan: Plan<C>, cues: readonly Cue[]): ResolvedCut<C>[] {
  const index = indexCues(cues);
  return plan.cuts.map((cut) => resolveCutIndexed(cut, index));
}

const END_SIDE = [
  'endCueId',
  'originalEnd',
  'alignedEnd',
  'manualEnd',
  'speechEnd',
  'nextSpeechStart',
  'alignmentEnd',
] as const satisfies readonly (keyof Cut)[];

function joinNonEmpty(...texts: (string | undefined)[]): string {
  return texts.filter((text): text is string => typeof text === 'string' && text.trim() !== '').join(' ');
}

function mergeInto<C extends Cut>(earlier: C, later: C, takeLaterEnd: boolean): C {
  const merged: C = { ...earlier };
  const record = merged as Record<string, unknown>;
  if (takeLaterEnd) {
    for (const key of END_SIDE) {
      if (later[key] === undefined) delete record[key];
      else record[key] = later[key];
    }
  }
  if (earlier.alignment === 'aligned' && later.alignment === 'aligned') merged.alignment = 'aligned';
  else if (earlier.alignment !== undefined || later.alignment !== undefined) merged.alignment = 'check';
  else delete record.alignment;
  merged.quote = joinNonEmpty(earlier.quote, later.quote);
  merged.notes = joinNonEmpty(earlier.notes, later.notes);
  return merged;
}

/**
 * The version with every passage that touches or overlaps the one before it (in story
 * order) folded into it. The merged passage ends where the later-ending of the two ends,
 * so a passage lying inside its predecessor never cuts the predecessor's tail off. A
 * passage that starts before its predecessor starts stays separate.
 */
export function mergeTouchingCuts<P extends Plan>(plan: P, cues: readonly Cue[]): P {
  type C = P['cuts'][number];
  const index = indexCues(cues);
  const merged: C[] = [];
  for (const cut of plan.cuts) {
    const previous = merged[merged.length - 1];
    if (previous === undefined) {
      merged.push(cut);
      continue;
    }
    const a = effectiveTimes(previous, index);
    const b = effectiveTimes(cut, index);
    if (b.start < a.start || b.start - a.end > 0) {
      merged.push(cut);
      continue;
    }
    merged[merged.length - 1] = mergeInto(previous, cut, b.end >= a.end);
  }
  return { ...plan, cuts: merged };
}

/** Total length of the passages, each counted as at least zero. */
export function selectedSpeechSeconds(cuts: readonly ResolvedCut[]): Seconds {
  return cuts.reduce((sum, cut) => sum + Math.max(0, cut.end - cut.start), 0);
}

const TITLE_WORDS = 7;

/** The first seven words of the text, with "…" when there are more; "Passage" for no words. */
export function passageTitle(text: string): string {
  const trimmed = text.trim();
  if (trimmed === '') return 'Passage';
  const words = trimmed.split(/\s+/);
  const title = words.slice(0, TITLE_WORDS).join(' ');
  return words.length > TITLE_WORDS ? `${title}\u2026` : title;
}

function isNonEmpty(value: unknown): boolean {
  if (value === undefined || value === null) return false;
  if (typeof value === 'string' || Array.isArray(value)) return value.length > 0;
  if (typeof value === 'object') return Object.keys(value).length > 0;
  return true;
}

/** Whether the version can be shown, exported or handed to an editor. */
export function isCompleteVersion(plan: Plan): boolean {
  if (plan.cuts.length === 0) return false;
  if (plan.processing !== undefined && plan.processing !== null) return false;
  return plan.provider === 'manual' || isNonEmpty(plan.editorialTrace);
}
