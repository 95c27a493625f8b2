import { describe, expect, it } from 'vitest';
import { applyWordAlignment, findBoundaryWord, quoteTokens, wordTokens } from './wordTiming';
import { makeCut, makePlan } from './testSupport/fixtures';
import { randomInteger, seededRandom } from './testSupport/random';
import { sourceSeconds, type AlignmentWord, type Cue, type Cut } from './types';

/** Words laid out from "text@start-end" entries. */
function words(...entries: string[]): AlignmentWord[] {
  return entries.map((entry) => {
    const [text, times] = entry.split('@') as [string, string];
    const [start, end] = times.split('-').map(Number) as [number, number];
    return { text, start: sourceSeconds(start), end: sourceSeconds(end) };
  });
}

describe('tokens', () => {
  it('splits quotes and words into normalised tokens', () => {
    expect(quoteTokens("  Don't — STOP, café!  ")).toEqual(['don', 't', 'stop', 'cafe']);
    expect(quoteTokens('...')).toEqual([]);
    const tokens = wordTokens([
      { text: "don't", start: sourceSeconds(1), end: sourceSeconds(1.4), confidence: 0.9 },
      { text: '—', start: sourceSeconds(1.4), end: sourceSeconds(1.5) },
      { text: 'Go', start: sourceSeconds(1.5), end: sourceSeconds(1.7), confidence: null },
    ]);
    expect(tokens).toEqual([
      { text: 'don', start: 1, end: 1.4, confidence: 0.9 },
      { text: 't', start: 1, end: 1.4, confidence: 0.9 },
      { text: 'go', start: 1.5, end: 1.7, confidence: null },
    ]);
  });
});

describe('findBoundaryWord', () => {
  const spoken = words(
    'we@10-10.2', 'went@10.2-10.5', 'home@10.5-10.9', 'and@11-11.2', 'then@11.2-11.5',
    'we@12-12.2', 'went@12.2-12.5', 'out@12.5-12.9', 'again@13-13.4',
  );

  it.each<[string, string, number, number, 'start' | 'end', string | undefined]>([
    ['three tokens found once', 'we went home and', 10, 13.4, 'start', 'we@10'],
    ['the end side returns the last word of the run', 'we went out again', 10, 13.4, 'end', 'again@13'],
    ['three tokens once at the end', 'and then we went out', 10, 13.4, 'end', 'out@12.5'],
    ['a phrase found twice at every length', 'we went', 10, 13.4, 'start', undefined],
    ['a single token found once', 'again', 10, 13.4, 'end', 'again@13'],
    ['a single token found twice', 'we', 10, 13.4, 'start', undefined],
    ['a shorter key when the longer one is not there', 'home and so', 10, 13.4, 'start', 'home@10.5'],
    ['a match up to 2 s before the span', 'home and then', 12.5, 13.4, 'start', 'home@10.5'],
    ['no match 2.5 s before the span', 'home and then', 13, 13.4, 'start', undefined],
    ['a match that ends more than 2 s after the span', 'out again', 10, 11.3, 'end', undefined],
    ['the window narrowing a repeated phrase to one', 'we went', 12.1, 13.4, 'start', 'we@12'],
    ['an empty quote', '', 10, 13.4, 'start', undefined],
  ])('%s', (_, quote, spanStart, spanEnd, side, expected) => {
    const found = findBoundaryWord(quoteTokens(quote), spoken, sourceSeconds(spanStart), sourceSeconds(spanEnd), side);
    expect(found && `${found.text}@${found.start}`).toBe(expected);
  });

  it('matches the two tokens of "don\'t" and their neighbours', () => {
    const said = words("I@5-5.1", "don't@5.1-5.4", 'know@5.4-5.7');
    expect(findBoundaryWord(quoteTokens("don't know"), said, sourceSeconds(5), sourceSeconds(6), 'start')).toMatchObject({ text: 'don', start: 5.1 });
    expect(findBoundaryWord(quoteTokens('I don'), said, sourceSeconds(5), sourceSeconds(6), 'end')).toMatchObject({ text: 'don', end: 5.4 });
  });

  it('finds the same words in a list out of time order', () => {
    const shuffled = [spoken[8]!, spoken[0]!, spoken[1]!, spoken[2]!, spoken[5]!];
    expect(findBoundaryWord(quoteTokens('again'), shuffled, sourceSeconds(10), sourceSeconds(13.4), 'end')).toMatchObject({ start: 13 });
    expect(findBoundaryWord(quoteTokens('we'), shuffled, sourceSeconds(10), sourceSeconds(13.4), 'start')).toBeUndefined();
    expect(findBoundaryWord(quoteTokens('we went home'), shuffled, sourceSeconds(10), sourceSeconds(13.4), 'start')).toMatchObject({ start: 10 });
  });
});

describe('findBoundaryWord on long word lists', () => {
  it('finds in a time-ordered list exactly what a scan of the whole list finds', () => {
    const random = seededRandom(11);
    const vocabulary = ['we', 'went', 'home', 'and', 'then', 'out', 'again'];
    const spoken: AlignmentWord[] = [];
    let t = 0;
    for (let i = 0; i < 600; i++) {
      const length = randomInteger(random, 50, 600) / 1000;
      spoken.push({ text: vocabulary[randomInteger(random, 0, vocabulary.length - 1)]!, start: sourceSeconds(t), end: sourceSeconds(t + length) });
      t += length + randomInteger(random, 0, 300) / 1000;
    }
    // A word that ends before it starts makes the list unusable for the narrowed search,
    // so this copy is searched from end to end; its text never matches a quote.
    const scanned = [...spoken, { text: 'zzz', start: sourceSeconds(1e9), end: sourceSeconds(0) }];
    let found = 0;
    for (let i = 0; i < 600; i++) {
      const quote = Array.from({ length: randomInteger(random, 1, 4) }, () => vocabulary[randomInteger(random, 0, vocabulary.length - 1)]!);
      const a = randomInteger(random, -5000, t * 1000) / 1000;
      const b = a + randomInteger(random, 0, 8000) / 1000;
      const side = random() < 0.5 ? 'start' : 'end';
      const narrowed = findBoundaryWord(quote, spoken, sourceSeconds(a), sourceSeconds(b), side);
      expect(narrowed).toEqual(findBoundaryWord(quote, scanned, sourceSeconds(a), sourceSeconds(b), side));
      if (narrowed) found++;
    }
    expect(found).toBeGreaterThan(50);
  }, 60_000);
});

describe('applyWordAlignment', () => {
  const cues: Cue[] = [
    { id: 'cue-1', start: sourceSeconds(9), end: sourceSeconds(12), text: 'So then we left the house' },
    { id: 'cue-2', start: sourceSeconds(12), end: sourceSeconds(20.05), text: 'and it was a long drive to the coast' },
    { id: 'cue-3', start: sourceSeconds(20.05), end: sourceSeconds(24), text: 'Nobody talked' },
  ];
  const spoken = words(
    'so@9.5-9.7', 'then@9.7-9.95', 'we@10-10.2', 'left@10.2-10.5', 'the@10.5-10.6', 'house@10.6-11',
    'and@12.1-12.3', 'it@12.3-12.4', 'was@12.4-12.6', 'a@12.6-12.7', 'long@12.7-13', 'drive@13-13.4',
    'to@19-19.3', 'the@19.3-19.5', 'coast@19.5-20', 'nobody@20.1-20.6', 'talked@20.6-21',
  );
  const passage = makeCut({ startCueId: 'cue-1', endCueId: 'cue-2', quote: 'We left the house and it was a long drive to the coast' });
  const align = (cut: Cut, list = spoken, handles?: { leading: number; trailing: number }) =>
    applyWordAlignment(makePlan([cut]), cues, list, handles).cuts[0]!;

  it('places both sides on the words with the neighbours as limits', () => {
    expect(align(passage)).toMatchObject({
      originalStart: 9,
      originalEnd: 20.05,
      // 10.0 − 0.1 would start inside "then", which ends at 9.95
      alignedStart: 9.95,
      // 20.0 + 0.15 would run into "nobody", which starts at 20.1
      alignedEnd: 20.1,
      speechStart: 10,
      speechEnd: 20,
      previousSpeechEnd: 9.95,
      nextSpeechStart: 20.1,
      alignmentStart: 'aligned',
      alignmentEnd: 'aligned',
      alignment: 'aligned',
    });
  });

  it('uses the handles when the neighbours are far enough away', () => {
    const aligned = align(passage, spoken, { leading: 0.02, trailing: 0.05 });
    expect(aligned.alignedStart).toBeCloseTo(9.98, 12);
    expect(aligned.alignedEnd).toBeCloseTo(20.05, 12);
  });

  it('never starts before zero and leaves out guards without neighbours', () => {
    const early = words('hello@0.05-0.4', 'there@0.4-0.8');
    const first: Cue[] = [{ id: 'cue-1', start: sourceSeconds(0), end: sourceSeconds(1), text: 'Hello there' }];
    const aligned = applyWordAlignment(makePlan([makeCut({ quote: 'Hello there' })]), first, early).cuts[0]!;
    expect(aligned.alignedStart).toBe(0);
    expect(aligned.alignedEnd).toBeCloseTo(0.95, 12);
    expect(aligned).not.toHaveProperty('previousSpeechEnd');
    expect(aligned).not.toHaveProperty('nextSpeechStart');
  });

  it.each<[number | null | undefined, 'aligned' | 'check']>([
    [0.49, 'check'],
    [0.5, 'aligned'],
    [0.97, 'aligned'],
    [null, 'aligned'],
    [undefined, 'aligned'],
  ])('a boundary word with confidence %s is %s', (confidence, mark) => {
    const list = spoken.map((word) => (word.text === 'we' ? { ...word, confidence } : word));
    const aligned = align(passage, list);
    expect(aligned.alignmentStart).toBe(mark);
    expect(aligned.alignmentEnd).toBe('aligned');
    expect(aligned.alignment).toBe(mark);
    expect('alignedStart' in aligned).toBe(mark === 'aligned');
    expect('speechStart' in aligned).toBe(mark === 'aligned');
    expect('previousSpeechEnd' in aligned).toBe(mark === 'aligned');
  });

  it('keeps manual times and starts a second run again from the original times', () => {
    const once = align({ ...passage, manualStart: sourceSeconds(9.5), manualEnd: sourceSeconds(21) });
    expect(once).toMatchObject({ manualStart: 9.5, manualEnd: 21, alignedStart: 9.95, originalStart: 9 });
    const list = spoken.filter((word) => word.text !== 'nobody');
    const twice = applyWordAlignment(makePlan([once]), cues, list).cuts[0]!;
    expect(twice).toMatchObject({ manualStart: 9.5, manualEnd: 21, originalStart: 9, originalEnd: 20.05, alignedStart: 9.95, alignedEnd: 20.15 });
    expect(twice.nextSpeechStart).toBe(20.6);
  });

  it('marks every passage "check" with its span as original times when there are no words', () => {
    const stale: Cut = {
      ...passage,
      alignedStart: sourceSeconds(1),
      alignedEnd: sourceSeconds(2),
      speechStart: sourceSeconds(1),
      speechEnd: sourceSeconds(2),
      previousSpeechEnd: sourceSeconds(0.5),
      nextSpeechStart: sourceSeconds(3),
    };
    const aligned = align(stale, []);
    expect(aligned).toEqual({
      ...passage,
      originalStart: 9,
      originalEnd: 20.05,
      alignmentStart: 'check',
      alignmentEnd: 'check',
      alignment: 'check',
    });
  });

  it('falls back to the span transcript when the passage has no quote', () => {
    const aligned = align(makeCut({ startCueId: 'cue-3', endCueId: 'cue-3', quote: '' }));
    expect(aligned).toMatchObject({ alignedStart: 20, speechStart: 20.1, alignedEnd: 21.15, alignment: 'aligned' });
  });

  it('does not trust a start found after the end: the passage keeps its transcript times', () => {
    // The quote's opening words were found after its closing words.
    const cut = makeCut({ startCueId: 'cue-2', endCueId: 'cue-2', quote: 'to the coast and it was' });
    const aligned = align(cut);
    expect(aligned).toMatchObject({ originalStart: 12, originalEnd: 20.05, alignmentStart: 'check', alignmentEnd: 'check', alignment: 'check' });
    for (const key of ['alignedStart', 'alignedEnd', 'speechStart', 'speechEnd', 'previousSpeechEnd', 'nextSpeechStart']) {
      expect(aligned).not.toHaveProperty(key);
    }
  });

  it('treats negative handles as zero', () => {
    const far = words('x@1-2', 'we@10-10.2', 'left@10.2-10.5', 'the@10.5-10.6', 'house@10.6-11', 'y@15-16');
    const cut = makeCut({ quote: 'we left the house' });
    const aligned = align(cut, far, { leading: -1, trailing: -1 });
    expect([aligned.alignedStart, aligned.alignedEnd]).toEqual([10, 11]);
  });
});
