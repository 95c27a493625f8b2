import { describe, expect, it } from 'vitest';
import { isCompleteVersion, mergeTouchingCuts, passageTitle, resolveCut, resolveCuts, selectedSpeechSeconds } from './passages';
import { contiguousCues, makeCut, makePlan, type PlainTimes } from './testSupport/fixtures';
import { sourceSeconds, type Cue, type Cut } from './types';

const cues: Cue[] = [
  { id: 'cue-1', start: sourceSeconds(10), end: sourceSeconds(12), text: 'We drove to the coast.' },
  { id: 'cue-2', start: sourceSeconds(12), end: sourceSeconds(15), text: 'It rained all week.' },
  { id: 'cue-3', start: sourceSeconds(15.01), end: sourceSeconds(18), text: 'Nobody minded.' },
  { id: 'cue-4', start: sourceSeconds(20), end: sourceSeconds(22), text: 'Then we came home.' },
];

describe('resolveCut', () => {
  it.each<[string, PlainTimes<Partial<Cut>>, number, number]>([
    ['cue times', {}, 10, 15],
    ['original times over cue times', { originalStart: 9.5, originalEnd: 15.5 }, 9.5, 15.5],
    ['aligned over original', { originalStart: 9.5, alignedStart: 9.9, alignedEnd: 14.9 }, 9.9, 14.9],
    ['a manual start with an aligned end', { alignedStart: 9.9, manualStart: 10.25, alignedEnd: 14.9 }, 10.25, 14.9],
    ['a manual end over everything', { originalEnd: 16, alignedEnd: 14.9, manualEnd: 14 }, 10, 14],
    ['zero manual times still count as set', { manualStart: 0 }, 0, 15],
  ])('takes %s', (_, fields, start, end) => {
    const resolved = resolveCut(makeCut({ startCueId: 'cue-1', endCueId: 'cue-2', ...fields }), cues);
    expect([resolved.start, resolved.end]).toEqual([start, end]);
  });

  it('adds the overlapping transcript and its quote check, carrying other members', () => {
    const passage = { ...makeCut({ startCueId: 'cue-1', endCueId: 'cue-2', quote: 'drove to the coast. It rained' }), extra: 'kept' };
    const resolved = resolveCut(passage, cues);
    expect(resolved.transcript).toBe('We drove to the coast. It rained all week.');
    expect(resolved.validation.status).toBe('match');
    expect(resolved.extra).toBe('kept');
    expect(passage).not.toHaveProperty('start');
  });

  it.each<[string, PlainTimes<Partial<Cut>>, number, number]>([
    ['the start cue after the end cue', { startCueId: 'cue-3', endCueId: 'cue-1' }, 15.01, 12],
    ['an end cue that names no cue', { startCueId: 'cue-1', endCueId: 'cue-99' }, 10, 0],
    ['neither cue naming a cue', { startCueId: 'x', endCueId: 'y' }, 0, 0],
    ['times that end before they start', { startCueId: 'cue-1', endCueId: 'cue-2', manualEnd: 9 }, 10, 9],
    ['a missing start cue with an original end before zero', { startCueId: 'x', endCueId: 'cue-1', originalEnd: 0 }, 0, 0],
  ])('warns "Cut cue boundaries are invalid." for %s', (_, fields, start, end) => {
    const resolved = resolveCut(makeCut({ quote: 'We drove', ...fields }), cues);
    expect([resolved.start, resolved.end]).toEqual([start, end]);
    expect(resolved.validation).toEqual({ status: 'warning', message: 'Cut cue boundaries are invalid.' });
  });

  it('accepts a missing start cue when the end cue is known', () => {
    const resolved = resolveCut(makeCut({ startCueId: 'gone', endCueId: 'cue-1', quote: 'We drove' }), cues);
    expect([resolved.start, resolved.end]).toEqual([0, 12]);
    expect(resolved.validation.status).toBe('match');
  });

  it('resolves a version passage by passage in story order', () => {
    const plan = makePlan([makeCut({ startCueId: 'cue-4', endCueId: 'cue-4' }), makeCut({ startCueId: 'cue-1', endCueId: 'cue-1' })]);
    expect(resolveCuts(plan, cues).map((cut) => cut.start)).toEqual([20, 10]);
  });
});

describe('mergeTouchingCuts', () => {
  const quotes = (cuts: Cut[]) => cuts.map((cut) => cut.quote);

  it('merges passages on consecutive cues that touch, with both quotes and notes', () => {
    const a = makeCut({ startCueId: 'cue-1', endCueId: 'cue-1', quote: 'We drove', notes: 'Opening' });
    const b = makeCut({ startCueId: 'cue-2', endCueId: 'cue-2', quote: 'It rained', notes: '' });
    const merged = mergeTouchingCuts(makePlan([a, b], { provider: 'openai', editorialTrace: 't' }), cues);
    expect(merged.cuts).toHaveLength(1);
    expect(merged.cuts[0]).toMatchObject({ id: a.id, name: a.name, startCueId: 'cue-1', endCueId: 'cue-2', quote: 'We drove It rained', notes: 'Opening' });
    expect(merged.provider).toBe('openai');
    expect(merged.editorialTrace).toBe('t');
  });

  it('keeps a gap of 0.01 s apart', () => {
    const plan = makePlan([makeCut({ startCueId: 'cue-2', endCueId: 'cue-2' }), makeCut({ startCueId: 'cue-3', endCueId: 'cue-3' })]);
    expect(mergeTouchingCuts(plan, cues).cuts).toHaveLength(2);
  });

  it('chains three touching passages into one', () => {
    const line = contiguousCues(['a', 'b', 'c']);
    const plan = makePlan(['cue-1', 'cue-2', 'cue-3'].map((id) => makeCut({ startCueId: id, endCueId: id, quote: id })));
    const merged = mergeTouchingCuts(plan, line).cuts;
    expect(quotes(merged)).toEqual(['cue-1 cue-2 cue-3']);
    expect(merged[0]!.endCueId).toBe('cue-3');
  });

  it('keeps a passage placed before its predecessor separate even when they overlap', () => {
    const later = makeCut({ startCueId: 'cue-2', endCueId: 'cue-3' });
    const earlier = makeCut({ startCueId: 'cue-1', endCueId: 'cue-2' });
    expect(mergeTouchingCuts(makePlan([later, earlier]), cues).cuts).toEqual([later, earlier]);
  });

  it('takes the end side of the later passage, its speech guards included', () => {
    const a = makeCut({ startCueId: 'cue-1', endCueId: 'cue-1', alignedEnd: 12, speechEnd: 11.9, nextSpeechStart: 12.05, alignmentEnd: 'aligned', alignment: 'aligned', speechStart: 10.1 });
    const b = makeCut({ startCueId: 'cue-2', endCueId: 'cue-2', originalEnd: 15, speechEnd: 14.8, alignment: 'check', alignmentEnd: 'check' });
    const merged = mergeTouchingCuts(makePlan([a, b]), cues).cuts[0]!;
    expect(merged).toMatchObject({ endCueId: 'cue-2', originalEnd: 15, speechEnd: 14.8, alignmentEnd: 'check', alignment: 'check', speechStart: 10.1 });
    expect(merged).not.toHaveProperty('alignedEnd');
    expect(merged).not.toHaveProperty('nextSpeechStart');
  });

  it('keeps the earlier end side when the later passage lies inside it', () => {
    // A covers cues 1 to 3; B is cue 2 alone. Taking B's end would cut A's last cue out.
    const a = makeCut({ startCueId: 'cue-1', endCueId: 'cue-3', quote: 'A', speechEnd: 17.9 });
    const b = makeCut({ startCueId: 'cue-2', endCueId: 'cue-2', quote: 'B', speechEnd: 14.9 });
    const merged = mergeTouchingCuts(makePlan([a, b]), cues).cuts;
    expect(merged).toHaveLength(1);
    expect(merged[0]).toMatchObject({ endCueId: 'cue-3', speechEnd: 17.9, quote: 'A B' });
    expect(resolveCuts({ cuts: merged }, cues)[0]!.end).toBe(18);
  });

  it.each<[string | undefined, string | undefined, string | undefined]>([
    ['aligned', 'aligned', 'aligned'],
    ['aligned', 'check', 'check'],
    ['aligned', undefined, 'check'],
    [undefined, 'check', 'check'],
    [undefined, undefined, undefined],
  ])('marks %s and %s as %s', (first, second, result) => {
    const a = makeCut({ startCueId: 'cue-1', endCueId: 'cue-1', ...(first ? { alignment: first as 'aligned' } : {}) });
    const b = makeCut({ startCueId: 'cue-2', endCueId: 'cue-2', ...(second ? { alignment: second as 'aligned' } : {}) });
    expect(mergeTouchingCuts(makePlan([a, b]), cues).cuts[0]!.alignment).toBe(result);
  });

  it('leaves the input version untouched', () => {
    const a = makeCut({ startCueId: 'cue-1', endCueId: 'cue-1', quote: 'x' });
    const b = makeCut({ startCueId: 'cue-2', endCueId: 'cue-2', quote: 'y' });
    const plan = makePlan([a, b]);
    const copy = structuredClone(plan);
    mergeTouchingCuts(plan, cues);
    expect(plan).toEqual(copy);
  });
});

describe('measures and labels', () => {
  it('adds up passage lengths, a backwards passage counting as zero', () => {
    const resolved = resolveCuts(
      makePlan([makeCut({ startCueId: 'cue-1', endCueId: 'cue-2' }), makeCut({ startCueId: 'cue-4', endCueId: 'cue-1' })]),
      cues,
    );
    expect(selectedSpeechSeconds(resolved)).toBe(5);
    expect(selectedSpeechSeconds([])).toBe(0);
  });

  it.each([
    ['one two three four five six seven eight', 'one two three four five six seven\u2026'],
    ['one two three four five six seven', 'one two three four five six seven'],
    ['two  words', 'two words'],
    ['  padded\n\ttext ', 'padded text'],
    ['', 'Passage'],
    [' \u00a0\n', 'Passage'],
  ])('titles %j as %j', (text, title) => {
    expect(passageTitle(text)).toBe(title);
  });

  it.each<[string, Parameters<typeof isCompleteVersion>[0], boolean]>([
    ['manual with passages', makePlan([makeCut()], { provider: 'manual' }), true],
    ['openai with a trace', makePlan([makeCut()], { provider: 'openai', editorialTrace: { steps: [1] } }), true],
    ['openai with an empty trace', makePlan([makeCut()], { provider: 'openai', editorialTrace: '' }), false],
    ['openai with an empty object as trace', makePlan([makeCut()], { provider: 'openai', editorialTrace: {} }), false],
    ['openai without a trace', makePlan([makeCut()], { provider: 'openai' }), false],
    ['without passages', makePlan([], { provider: 'manual' }), false],
    ['still processing', makePlan([makeCut()], { provider: 'manual', processing: { stage: 'Timing', percent: 40 } }), false],
  ])('a version %s is complete: %s', (_, plan, complete) => {
    expect(isCompleteVersion(plan)).toBe(complete);
  });
});
