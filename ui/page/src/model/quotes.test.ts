import { describe, expect, it } from 'vitest';
import { normalizeQuoteText, transcriptOfSpan, validateQuote } from './quotes';
import type { Cue } from './types';

describe('normalizeQuoteText', () => {
  it.each([
    ["Café, don't!", 'cafe don t'],
    ['  ÉCOLE\u00a0\u2003Straße  ', 'ecole straße'],
    ['Ǆ İstanbul', 'ǆ istanbul'],
    ['naïve—résumé…', 'naive resume'],
    ['line\none\ttab', 'line one tab'],
    ['٣ apples, 3½ pears', '٣ apples 3½ pears'],
    ['日本語のテキスト', '日本語のテキスト'],
    ['!!!', ''],
    ['', ''],
  ])('%j becomes %j', (text, normalized) => {
    expect(normalizeQuoteText(text)).toBe(normalized);
  });
});

describe('transcriptOfSpan', () => {
  const cues: Cue[] = [
    { id: 'cue-1', start: 0, end: 2, text: 'one' },
    { id: 'cue-2', start: 2, end: 4, text: 'two' },
    { id: 'cue-3', start: 1, end: 10, text: 'long' },
    { id: 'cue-4', start: 4, end: 6, text: 'three' },
  ];

  it.each([
    [2, 4, 'two long'],
    [1.999, 4.001, 'one two long three'],
    [6, 8, 'long'],
    [10, 12, ''],
    [3, 3, 'two long'],
  ])('the span %d to %d overlaps %j', (start, end, text) => {
    expect(transcriptOfSpan(cues, start, end)).toBe(text);
  });

  it('keeps list order for cues out of time order', () => {
    const shuffled = [cues[3]!, cues[0]!, cues[2]!, cues[1]!];
    expect(transcriptOfSpan(shuffled, 2, 4)).toBe('long two');
    expect(transcriptOfSpan(shuffled, 3.5, 5)).toBe('three long two');
  });

  it('finds a long early cue that reaches into a later span', () => {
    const ordered: Cue[] = [
      { id: 'cue-1', start: 0, end: 100, text: 'whole' },
      { id: 'cue-2', start: 1, end: 2, text: 'b' },
      { id: 'cue-3', start: 50, end: 51, text: 'c' },
      { id: 'cue-4', start: 60, end: 70, text: 'd' },
    ];
    expect(transcriptOfSpan(ordered, 50, 60)).toBe('whole c');
    expect(transcriptOfSpan(ordered, 100, 200)).toBe('');
    expect(transcriptOfSpan(ordered, -5, 0.5)).toBe('whole');
  });
});

describe('validateQuote', () => {
  it.each<[string | undefined, string, string, string]>([
    ['', 'Anything at all.', 'warning', 'No AI quote supplied.'],
    [undefined, 'Anything at all.', 'warning', 'No AI quote supplied.'],
    ['...', 'Anything at all.', 'warning', 'No AI quote supplied.'],
    ['We went home', '', 'warning', 'No SRT caption overlaps this selection.'],
    ['We went home', '!?', 'warning', 'No SRT caption overlaps this selection.'],
    ['went home', 'Then we went home early.', 'match', 'Quote matches the transcript selection.'],
    ['art', 'Where to start.', 'match', 'Quote matches the transcript selection.'],
    ['Café!', 'cafe', 'match', 'Quote matches the transcript selection.'],
    ['CAFÉ, then', 'a café — then more', 'match', 'Quote matches the transcript selection.'],
    // both words occur but not side by side: fewer than three quote words
    ['home went', 'We went back home.', 'warning', 'Quote does not match this transcript selection.'],
    ['we went back to the house', 'So we went back to a house.', 'partial', 'Quote partly matches; check wording and boundaries.'],
    ['one two three four five six', 'one two three four x', 'partial', 'Quote partly matches; check wording and boundaries.'],
    ['one two three four five six', 'one two three x', 'warning', 'Quote does not match this transcript selection.'],
    // a quote that merely contains a short span's transcript is missing most of its words
    ['Yeah, I think we should go back there.', 'Yeah.', 'warning', 'Quote does not match this transcript selection.'],
    ['so so so so quiet', 'so', 'partial', 'Quote partly matches; check wording and boundaries.'],
  ])('%j against %j is %s', (quote, transcript, status, message) => {
    expect(validateQuote(quote, transcript)).toEqual({ status, message });
  });
});
