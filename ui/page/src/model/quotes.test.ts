import { describe, expect, it } from 'vitest';
import { normalizeQuoteText, transcriptOfSpan, validateQuote } from './quotes';
import { randomInteger, seededRandom } from './testSupport/random';
import { sourceSeconds, type Cue } from './types';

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

describe('normalizeQuoteText on plain ASCII', () => {
  it('gives what the full Unicode rules give', () => {
    const random = seededRandom(7);
    const alphabet = 'aZ09 \t\n\r\v\f!-\'_.,;:?"()[]{}~\u0000\u001f\u007f';
    for (let i = 0; i < 2000; i++) {
      const text = Array.from({ length: randomInteger(random, 0, 24) }, () => alphabet[randomInteger(random, 0, alphabet.length - 1)]).join('');
      // A leading "é " sends the text through the full rules and adds the word "e".
      expect(normalizeQuoteText(`é ${text}`), JSON.stringify(text)).toBe(`e ${normalizeQuoteText(text)}`.trim());
    }
  });
});

describe('transcriptOfSpan', () => {
  const cues: Cue[] = [
    { id: 'cue-1', start: sourceSeconds(0), end: sourceSeconds(2), text: 'one' },
    { id: 'cue-2', start: sourceSeconds(2), end: sourceSeconds(4), text: 'two' },
    { id: 'cue-3', start: sourceSeconds(1), end: sourceSeconds(10), text: 'long' },
    { id: 'cue-4', start: sourceSeconds(4), end: sourceSeconds(6), text: 'three' },
  ];

  it.each([
    [2, 4, 'two long'],
    [1.999, 4.001, 'one two long three'],
    [6, 8, 'long'],
    [10, 12, ''],
    [3, 3, 'two long'],
  ])('the span %d to %d overlaps %j', (start, end, text) => {
    expect(transcriptOfSpan(cues, sourceSeconds(start), sourceSeconds(end))).toBe(text);
  });

  it('keeps list order for cues out of time order', () => {
    const shuffled = [cues[3]!, cues[0]!, cues[2]!, cues[1]!];
    expect(transcriptOfSpan(shuffled, sourceSeconds(2), sourceSeconds(4))).toBe('long two');
    expect(transcriptOfSpan(shuffled, sourceSeconds(3.5), sourceSeconds(5))).toBe('three long two');
  });

  it('finds in a time-ordered list exactly what a scan of the whole list finds', () => {
    const random = seededRandom(5);
    const ordered: Cue[] = [];
    let start = 0;
    for (let i = 1; i <= 2000; i++) {
      start += randomInteger(random, 0, 3000) / 1000;
      ordered.push({ id: `cue-${i}`, start: sourceSeconds(start), end: sourceSeconds(start + randomInteger(random, 1, 20_000) / 1000), text: `t${i}` });
    }
    // A cue out of time order makes the list unusable for the narrowed search; it lies
    // far before every span, so it never overlaps one.
    const scanned = [...ordered, { id: 'cue-x', start: sourceSeconds(-1e9), end: sourceSeconds(-1e9 + 1), text: 'never' }];
    for (let i = 0; i < 1000; i++) {
      const a = randomInteger(random, -2000, start * 1000 + 2000) / 1000;
      const b = a + randomInteger(random, -1000, 30_000) / 1000;
      expect(transcriptOfSpan(ordered, sourceSeconds(a), sourceSeconds(b))).toBe(transcriptOfSpan(scanned, sourceSeconds(a), sourceSeconds(b)));
    }
  });

  it('finds a long early cue that reaches into a later span', () => {
    const ordered: Cue[] = [
      { id: 'cue-1', start: sourceSeconds(0), end: sourceSeconds(100), text: 'whole' },
      { id: 'cue-2', start: sourceSeconds(1), end: sourceSeconds(2), text: 'b' },
      { id: 'cue-3', start: sourceSeconds(50), end: sourceSeconds(51), text: 'c' },
      { id: 'cue-4', start: sourceSeconds(60), end: sourceSeconds(70), text: 'd' },
    ];
    expect(transcriptOfSpan(ordered, sourceSeconds(50), sourceSeconds(60))).toBe('whole c');
    expect(transcriptOfSpan(ordered, sourceSeconds(100), sourceSeconds(200))).toBe('');
    expect(transcriptOfSpan(ordered, sourceSeconds(-5), sourceSeconds(0.5))).toBe('whole');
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
