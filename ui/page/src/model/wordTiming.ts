// Word timing: placing each passage's boundaries on the words the speech tool timed,
// with a short lead-in and tail, and recording the neighbouring words so that a cut
// never eats into speech.

import { indexCues } from './cueIndex';
import { resolveCutIndexed } from './passages';
import { normalizeQuoteText } from './quotes';
import { sourceSeconds, type AlignmentHandles, type AlignmentWord, type Cue, type Cut, type Plan, type SourceSeconds } from './types';

/** One normalised token of a timed word, with the word's times and confidence. */
export interface WordToken {
  text: string;
  start: SourceSeconds;
  end: SourceSeconds;
  confidence?: number | null;
}

export type BoundarySide = 'start' | 'end';

export const DEFAULT_ALIGNMENT_HANDLES: AlignmentHandles = { leading: 0.1, trailing: 0.15 };

/** Matches may lie this far outside the passage's cue-based span. */
const SPAN_WIDENING = 2;
const LONGEST_KEY = 3;
const MINIMUM_CONFIDENCE = 0.5;

/** The normalised words of a text. */
export function quoteTokens(text: string): string[] {
  return normalizeQuoteText(text)
    .split(' ')
    .filter((token) => token !== '');
}

/** One token per normalised word of each timed word, in word order ("don't" gives "don" and "t"). */
export function wordTokens(words: readonly AlignmentWord[]): WordToken[] {
  const tokens: WordToken[] = [];
  for (const word of words) {
    for (const text of quoteTokens(word.text)) {
      tokens.push({ text, start: word.start, end: word.end, confidence: word.confidence });
    }
  }
  return tokens;
}

/**
 * Tokens with the search window they allow: when the starts never decrease and no token
 * ends before it starts, a run that ends by b + 2 must begin by then too, so only runs
 * beginning inside [a − 2, b + 2] by start need to be looked at.
 */
interface TokenList {
  tokens: readonly WordToken[];
  ordered: boolean;
}

function tokenList(tokens: readonly WordToken[]): TokenList {
  let ordered = true;
  for (let i = 0; i < tokens.length && ordered; i++) {
    const token = tokens[i]!;
    if (!Number.isFinite(token.start) || !Number.isFinite(token.end) || token.end < token.start) ordered = false;
    else if (i > 0 && token.start < tokens[i - 1]!.start) ordered = false;
  }
  return { tokens, ordered };
}

function firstStartingAtOrAfter(tokens: readonly WordToken[], time: number, inclusive: boolean): number {
  let low = 0;
  let high = tokens.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    const start = tokens[middle]!.start;
    if (inclusive ? start >= time : start > time) high = middle;
    else low = middle + 1;
  }
  return low;
}

function findBoundaryInTokens(
  quote: readonly string[],
  list: TokenList,
  spanStart: SourceSeconds,
  spanEnd: SourceSeconds,
  side: BoundarySide,
): WordToken | undefined {
  if (quote.length === 0) return undefined;
  const { tokens } = list;
  const earliest = spanStart - SPAN_WIDENING;
  const latest = spanEnd + SPAN_WIDENING;
  const from = list.ordered ? firstStartingAtOrAfter(tokens, earliest, true) : 0;
  const to = list.ordered ? firstStartingAtOrAfter(tokens, latest, false) : tokens.length;

  for (let n = Math.min(LONGEST_KEY, quote.length); n >= 1; n--) {
    const key = side === 'start' ? quote.slice(0, n) : quote.slice(quote.length - n);
    let found: WordToken | undefined;
    let count = 0;
    for (let i = from; i < to && i + n <= tokens.length && count < 2; i++) {
      let equal = true;
      for (let k = 0; k < n && equal; k++) equal = tokens[i + k]!.text === key[k];
      if (!equal) continue;
      const first = tokens[i]!;
      const last = tokens[i + n - 1]!;
      if (first.start >= earliest && last.end <= latest) {
        count++;
        found = side === 'start' ? first : last;
      }
    }
    if (count === 1) return found;
  }
  return undefined;
}

/**
 * The timed word that begins (side "start") or ends (side "end") the passage: the
 * first or last word of the only run of timed words matching the quote's first or last
 * three tokens inside the span widened by 2 s, else two, else one. An ambiguous match
 * leaves the side unfound.
 */
export function findBoundaryWord(
  quote: readonly string[],
  words: readonly AlignmentWord[],
  spanStart: SourceSeconds,
  spanEnd: SourceSeconds,
  side: BoundarySide,
): WordToken | undefined {
  return findBoundaryInTokens(quote, tokenList(wordTokens(words)), spanStart, spanEnd, side);
}

function isConfident(token: WordToken): boolean {
  return token.confidence === null || token.confidence === undefined || token.confidence >= MINIMUM_CONFIDENCE;
}

function handleSeconds(value: unknown, fallback: number): number {
  if (value === undefined) return fallback;
  return typeof value === 'number' && value > 0 && Number.isFinite(value) ? value : 0;
}

const ALIGNMENT_FIELDS = [
  'alignedStart',
  'alignedEnd',
  'speechStart',
  'speechEnd',
  'previousSpeechEnd',
  'nextSpeechStart',
  'alignmentStart',
  'alignmentEnd',
  'alignment',
] as const satisfies readonly (keyof Cut)[];

/**
 * Every passage of the version with its timing fields set from the timed words (one
 * list for the whole version, ordered by start). A side is aligned only on a unique,
 * confident word; otherwise it keeps its cue-based time and is marked "check". A start
 * that would come after the end is not trusted: the passage keeps its transcript times
 * and both sides are marked "check". Manual times are kept; earlier word timing is
 * replaced, starting again from the stored original times.
 */
export function applyWordAlignment<P extends Plan>(
  plan: P,
  cues: readonly Cue[],
  words: readonly AlignmentWord[],
  handles: Partial<AlignmentHandles> = DEFAULT_ALIGNMENT_HANDLES,
): P {
  const leading = handleSeconds(handles.leading, DEFAULT_ALIGNMENT_HANDLES.leading);
  const trailing = handleSeconds(handles.trailing, DEFAULT_ALIGNMENT_HANDLES.trailing);
  const index = indexCues(cues);
  const tokens = tokenList(wordTokens(words));

  const cuts = plan.cuts.map((cut) => {
    const spanCut: Cut = { ...cut };
    delete spanCut.alignedStart;
    delete spanCut.alignedEnd;
    delete spanCut.manualStart;
    delete spanCut.manualEnd;
    const span = resolveCutIndexed(spanCut, index);
    const a = span.start;
    const b = span.end;

    const quote = cut.quote ? quoteTokens(cut.quote) : quoteTokens(span.transcript);
    const first = findBoundaryInTokens(quote, tokens, a, b, 'start');
    const last = findBoundaryInTokens(quote, tokens, a, b, 'end');
    let startFound = first !== undefined && Number.isFinite(first.start) && isConfident(first);
    let endFound = last !== undefined && Number.isFinite(last.end) && isConfident(last);

    let previous: AlignmentWord | undefined;
    if (startFound) {
      for (const word of words) if (word.end <= first!.start) previous = word;
    }
    let next: AlignmentWord | undefined;
    if (endFound) next = words.find((word) => word.start >= last!.end);

    const alignedStart = startFound ? sourceSeconds(Math.max(0, first!.start - leading, previous?.end ?? 0)) : undefined;
    const alignedEnd = endFound ? sourceSeconds(Math.min(last!.end + trailing, next?.start ?? Infinity)) : undefined;
    if (!((alignedEnd ?? b) > (alignedStart ?? a))) {
      startFound = false;
      endFound = false;
    }

    const result = { ...cut, originalStart: a, originalEnd: b };
    const record = result as Record<string, unknown>;
    for (const key of ALIGNMENT_FIELDS) delete record[key];
    if (startFound) {
      result.alignedStart = alignedStart!;
      result.speechStart = first!.start;
      if (previous !== undefined) result.previousSpeechEnd = previous.end;
    }
    if (endFound) {
      result.alignedEnd = alignedEnd!;
      result.speechEnd = last!.end;
      if (next !== undefined) result.nextSpeechStart = next.start;
    }
    result.alignmentStart = startFound ? 'aligned' : 'check';
    result.alignmentEnd = endFound ? 'aligned' : 'check';
    result.alignment = startFound && endFound ? 'aligned' : 'check';
    return result;
  });
  return { ...plan, cuts };
}
