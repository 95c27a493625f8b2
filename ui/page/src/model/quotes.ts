// Text normalisation behind every quote comparison, and the quote check of a passage.

import { indexCues, overlappingText } from './cueIndex';
import type { Cue, QuoteValidation, SourceSeconds } from './types';

const COMBINING_MARKS = /[\u0300-\u036f]/g;
const NEITHER_LETTER_NOR_NUMBER = /[^\p{L}\p{N}]+/gu;
const WHITE_SPACE_RUN = /\s+/g;
// eslint-disable-next-line no-control-regex -- the whole ASCII range, control characters included
const ASCII_ONLY = /^[\x00-\x7f]*$/;
const ASCII_NEITHER_LETTER_NOR_NUMBER = /[^a-z0-9]+/g;

/**
 * Lower-case letters and numbers without accents, separated by single spaces:
 * "Café, don't!" becomes "cafe don t".
 */
export function normalizeQuoteText(text: string): string {
  // ASCII text has no marks to strip and only A–Z, a–z and 0–9 as letters and numbers.
  if (ASCII_ONLY.test(text)) {
    return text.toLowerCase().replace(ASCII_NEITHER_LETTER_NOR_NUMBER, ' ').trim();
  }
  return text
    .normalize('NFD')
    .replace(COMBINING_MARKS, '')
    .toLowerCase()
    .replace(NEITHER_LETTER_NOR_NUMBER, ' ')
    .replace(WHITE_SPACE_RUN, ' ')
    .trim();
}

/** The texts of the cues that overlap (strictly) the span, in list order, joined by one space. */
export function transcriptOfSpan(cues: readonly Cue[], start: SourceSeconds, end: SourceSeconds): string {
  return overlappingText(indexCues(cues), start, end);
}

export const QUOTE_MESSAGES = {
  noQuote: 'No AI quote supplied.',
  noTranscript: 'No SRT caption overlaps this selection.',
  match: 'Quote matches the transcript selection.',
  partial: 'Quote partly matches; check wording and boundaries.',
  mismatch: 'Quote does not match this transcript selection.',
  invalidBoundaries: 'Cut cue boundaries are invalid.',
} as const;

const PARTIAL_SHARE = 0.65;
const PARTIAL_MINIMUM_WORDS = 3;

/**
 * Whether a passage's quote is in the transcript of its span. Only the transcript
 * containing the quote is a match: a quote that merely contains a short span's
 * transcript ("Yeah.") is missing most of its words, so it goes on to the word test.
 */
export function validateQuote(quote: string | null | undefined, transcript: string): QuoteValidation {
  const q = normalizeQuoteText(quote ?? '');
  const t = normalizeQuoteText(transcript);
  if (q === '') return { status: 'warning', message: QUOTE_MESSAGES.noQuote };
  if (t === '') return { status: 'warning', message: QUOTE_MESSAGES.noTranscript };
  if (t.includes(q)) return { status: 'match', message: QUOTE_MESSAGES.match };

  const quoteWords = q.split(' ');
  const transcriptWords = new Set(t.split(' '));
  const hits = quoteWords.filter((word) => transcriptWords.has(word)).length;
  if (quoteWords.length >= PARTIAL_MINIMUM_WORDS && hits / quoteWords.length >= PARTIAL_SHARE) {
    return { status: 'partial', message: QUOTE_MESSAGES.partial };
  }
  return { status: 'warning', message: QUOTE_MESSAGES.mismatch };
}
