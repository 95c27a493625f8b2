import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { PageContextProvider } from '../core';
import { parseSrtCues, sourceSeconds, type AlignmentWord, type Plan, type ProjectDocument } from '../model';
import { beginStoryWork, storyWorkStore } from '../storyWork';
import { settle, testPage } from '../transcription/testSupport';
import { readAlignmentProgress } from './commands';
import { alignmentProgressLine, AlignmentProgressListener } from './progress';
import {
  applyPreciseTiming,
  NO_RECORDING_TEXT,
  rangeKey,
  timingInputs,
  wordsAround,
  type AlignmentCache,
} from './precise';
import { alignByWords, FOUR_CUES, RECORDING, spokenWords, storedTimedProject, versionOf } from './testSupport';

const cues = parseSrtCues(FOUR_CUES);
const keyOf = (span: string) => `${RECORDING}:1:en:large-v3:whisper-token-v1:${span}`;

async function timedProject() {
  const page = testPage();
  const project = await storedTimedProject(page.context);
  return { ...page, ...project };
}

afterEach(async () => {
  await settle();
});

describe('range keys and timing inputs', () => {
  const transcribed = { sourcePath: RECORDING, audioStream: 2, language: 'de', model: 'large-v3' };
  it.each([
    { name: 'the transcription record gives all four', transcription: transcribed, media: undefined, key: `${RECORDING}:2:de:large-v3:whisper-token-v1:12.500-14.000` },
    {
      name: 'an empty language reads "auto" and a missing model the page’s choice',
      transcription: { sourcePath: RECORDING, audioStream: 0, language: '' },
      media: undefined,
      key: `${RECORDING}:0:auto:large-v3-turbo:whisper-token-v1:12.500-14.000`,
    },
    {
      name: 'without a path in the record the recording is the document’s media',
      transcription: { ...transcribed, sourcePath: '' },
      media: { path: '/media/other.mov' },
      key: '/media/other.mov:2:de:large-v3:whisper-token-v1:12.500-14.000',
    },
    { name: 'no transcription record: no track, so no timing', transcription: undefined, media: { path: RECORDING }, key: undefined },
  ])('$name', ({ transcription, media, key }) => {
    const document = { transcription, sourceMedia: media } as unknown as ProjectDocument;
    const inputs = timingInputs(document, 'large-v3-turbo');
    expect(inputs && rangeKey(inputs, 12.5, 14)).toBe(key);
  });

  it('keeps the words that end after the span’s start − 0.75 s and begin before its end + 0.75 s', () => {
    const word = (text: string, start: number, end: number): AlignmentWord => ({ text, start: sourceSeconds(start), end: sourceSeconds(end) });
    const words = [word('out-a', 8.9, 9.25), word('in-a', 9.0, 9.26), word('in-b', 12.74, 13.2), word('out-b', 12.75, 13.0)];
    expect(wordsAround(words, 10, 12).map((w) => w.text)).toEqual(['in-a', 'in-b']);
  });
});

describe('applyPreciseTiming', () => {
  it('aligns every missing span in one call, places each boundary on its words and caches each span cut to its window', async () => {
    const { shell, context, document } = await timedProject();
    alignByWords(shell);
    const words = spokenWords();
    const version = versionOf('v1', [['cue-1', 'cue-2'], ['cue-3', 'cue-3']]);

    const outcome = await applyPreciseTiming(context, version, document, cues);

    expect(storyWorkStore(context).get().statusLine).toBe('Preparing audio…');
    const calls = shell.callsOf('align_local_audio');
    expect(calls).toHaveLength(1);
    expect(calls[0]!.args.request).toEqual({
      sourcePath: RECORDING,
      audioStream: 1,
      language: 'en',
      model: 'large-v3',
      ranges: [
        { start: 1, end: 5, key: keyOf('1.000-5.000') },
        { start: 8, end: 10, key: keyOf('8.000-10.000') },
      ],
    });
    expect(outcome.error).toBeUndefined();
    // "We" opens cue 1 and "work." closes cue 2; "Then" opens cue 3, "in." closes it.
    const [first, second] = outcome.version.cuts;
    expect(first).toMatchObject({ originalStart: 1, originalEnd: 5, alignment: 'aligned', speechStart: words[0]!.start, speechEnd: words[9]!.end });
    expect(first!.alignedStart).toBeCloseTo(words[0]!.start - 0.1, 9);
    expect(first!.alignedEnd).toBeCloseTo(words[9]!.end + 0.15, 9);
    expect(second).toMatchObject({ alignment: 'aligned', previousSpeechEnd: words[9]!.end, nextSpeechStart: words[16]!.start });

    const cache = outcome.cache as unknown as Record<string, { words: AlignmentWord[]; sourcePath: string }>;
    expect(Object.keys(cache)).toEqual([keyOf('1.000-5.000'), keyOf('8.000-10.000')]);
    expect(cache[keyOf('1.000-5.000')]!.words.map((w) => w.text)).toEqual(words.slice(0, 10).map((w) => w.text));
    // Cue 4's first word begins before 10.75 s, so it stays beside cue 3 as its neighbour.
    expect(cache[keyOf('8.000-10.000')]!.words.map((w) => w.text)).toEqual(words.slice(10, 17).map((w) => w.text));
    expect(cache[keyOf('8.000-10.000')]!.sourcePath).toBe(RECORDING);
  });

  it('times spans already in the cache without a native call, also after a boundary was moved by hand', async () => {
    const { shell, context, document } = await timedProject();
    alignByWords(shell);
    const version = versionOf('v1', [['cue-1', 'cue-2'], ['cue-4', 'cue-4']]);
    const first = await applyPreciseTiming(context, version, document, cues);
    const withCache = { ...document, alignmentCache: first.cache };
    storyWorkStore(context).update({ statusLine: '' });

    const moved: Plan = { ...first.version, cuts: first.version.cuts.map((cut, i) => (i === 0 ? { ...cut, manualStart: sourceSeconds(0.9) } : cut)) };
    const again = await applyPreciseTiming(context, moved, withCache, cues);

    expect(shell.callsOf('align_local_audio')).toHaveLength(1);
    expect(storyWorkStore(context).get().statusLine).toBe('Using saved passage timing…');
    expect(again.cache).toEqual(first.cache);
    expect(again.version.cuts.map((cut) => [cut.alignedStart, cut.alignedEnd])).toEqual(
      first.version.cuts.map((cut) => [cut.alignedStart, cut.alignedEnd]),
    );
    expect(again.version.cuts[0]!.manualStart).toBe(0.9);
  });

  it('sends passages with the same span each, and keeps them under one key', async () => {
    const { shell, context, document } = await timedProject();
    alignByWords(shell);
    const version = versionOf('v1', [['cue-3', 'cue-3'], ['cue-1', 'cue-1'], ['cue-3', 'cue-3']]);

    const outcome = await applyPreciseTiming(context, version, document, cues);

    const ranges = (shell.callsOf('align_local_audio')[0]!.args.request as { ranges: { key: string }[] }).ranges;
    expect(ranges.map((range) => range.key)).toEqual([keyOf('8.000-10.000'), keyOf('1.000-3.000'), keyOf('8.000-10.000')]);
    expect(Object.keys(outcome.cache!)).toEqual([keyOf('8.000-10.000'), keyOf('1.000-3.000')]);
  });

  it('uses a word found in the cached lists of two overlapping passages once', async () => {
    // A one-word quote is matched only by a word that occurs once in its span.
    const srt = '1\n00:00:01,000 --> 00:00:02,000\nExactly.\n\n2\n00:00:02,000 --> 00:00:04,000\nWe kept going.\n';
    const { shell, context } = testPage();
    const { document } = await storedTimedProject(context, 'Harbour interview', srt);
    alignByWords(shell, spokenWords(srt));
    const version = versionOf('v1', [['cue-1', 'cue-1'], ['cue-1', 'cue-2']], srt);

    const outcome = await applyPreciseTiming(context, version, document, parseSrtCues(srt));

    // Both passages were placed on their words before they were merged into one.
    expect(outcome.version.cuts).toHaveLength(1);
    expect(outcome.version.cuts[0]).toMatchObject({ alignment: 'aligned', originalStart: 1, originalEnd: 4 });
  });

  it.each([
    {
      name: 'the native side fails: its text, and the cache keeps only what it had',
      project: {},
      fail: 'Local word alignment could not finish. The completed windows were retained for diagnosis.',
      error: 'Local word alignment could not finish. The completed windows were retained for diagnosis.',
      calls: 1,
    },
    {
      name: 'a project without a transcription record cannot be timed',
      project: { transcription: undefined },
      fail: undefined,
      error: NO_RECORDING_TEXT,
      calls: 0,
    },
  ])('$name', async ({ project, fail, error, calls }) => {
    const { shell, context } = testPage();
    const stored = await storedTimedProject(context, 'Harbour interview', FOUR_CUES, project);
    const earlier: AlignmentCache = { [keyOf('10.000-12.000')]: { words: [] } };
    const document = { ...stored.document, alignmentCache: earlier };
    alignByWords(shell, spokenWords(), fail);
    const version = versionOf('v1', [['cue-1', 'cue-2'], ['cue-4', 'cue-4']]);

    const outcome = await applyPreciseTiming(context, version, document, cues);

    expect(outcome.error).toBe(error);
    expect(shell.callsOf('align_local_audio')).toHaveLength(calls);
    expect(outcome.cache).toEqual(fail === undefined ? undefined : earlier);
    for (const cut of outcome.version.cuts) {
      expect(cut).toMatchObject({ alignment: 'check', alignmentStart: 'check', alignmentEnd: 'check' });
      expect(cut.alignedStart).toBeUndefined();
    }
    expect(outcome.version.cuts.map((cut) => [cut.originalStart, cut.originalEnd])).toEqual([[1, 5], [10, 12]]);
  });

  it('leaves a version with precise cuts off as it is', async () => {
    const { shell, context, document } = await timedProject();
    const version = versionOf('v1', [['cue-1', 'cue-2']], FOUR_CUES, false);
    expect(await applyPreciseTiming(context, version, document, cues)).toEqual({ version });
    expect(shell.callsOf('align_local_audio')).toEqual([]);
  });
});

describe('alignment progress', () => {
  it.each([
    { payload: { percent: 5, stage: 'Preparing audio' }, line: 'Preparing audio… 70% estimated' },
    { payload: { percent: 41.666666666666664, stage: 'Checking passage timing 2/3' }, line: 'Checking passage timing 2/3… 81% estimated' },
    { payload: { percent: 100, stage: 'Preparing precise cuts' }, line: 'Preparing precise cuts… 98% estimated' },
    { payload: { percent: 250, stage: 'Preparing precise cuts' }, line: 'Preparing precise cuts… 98% estimated' },
    { payload: { stage: 'Preparing audio' }, line: 'Preparing audio… 68% estimated' },
    { payload: { percent: -4, stage: 'Preparing audio' }, line: 'Preparing audio… 68% estimated' },
  ])('$payload.percent % reads "$line"', ({ payload, line }) => {
    expect(alignmentProgressLine(readAlignmentProgress(payload))).toBe(line);
  });

  it('is listened to only while story work shows progress, and fills the status line', async () => {
    const { shell, context } = testPage();
    render(
      <PageContextProvider value={context}>
        <AlignmentProgressListener />
      </PageContextProvider>,
    );
    await act(settle);
    expect(shell.listenerCount('alignment-progress')).toBe(0);

    // A refinement shows no progress.
    let end = () => {};
    act(() => {
      end = beginStoryWork(context, 'refinement');
    });
    await act(settle);
    expect(shell.listenerCount('alignment-progress')).toBe(0);
    act(() => end());

    act(() => {
      end = beginStoryWork(context, 'timing');
    });
    await act(settle);
    expect(shell.listenerCount('alignment-progress')).toBe(1);
    act(() => shell.emit('alignment-progress', { percent: 5, stage: 'Preparing audio' }));
    expect(storyWorkStore(context).get().statusLine).toBe('Preparing audio… 70% estimated');

    act(() => end());
    await act(settle);
    expect(shell.listenerCount('alignment-progress')).toBe(0);
  });
});
