import { describe, expect, it } from 'vitest';
import { frameGridRate } from './numbers';
import { exportPassages, exportSettingsFor, snapSourceRanges, sourceRangesFor, storyLength, type OpenProjectView } from './sourceRanges';
import { resolveCuts } from './passages';
import type { RecordingLength } from './recordingFrames';
import { contiguousCues, makeCut, makePlan, type PlainTimes } from './testSupport/fixtures';
import { seededRandom, randomInteger } from './testSupport/random';
import {
  add,
  ceil,
  closeToExact,
  compare,
  div,
  floor,
  mul,
  rational,
  sub,
  SWEEP_RATES,
  type Rational,
} from './testSupport/rational';
import { sourceSeconds, type Cut, type ExportSettings, type ResolvedCut, type SourceSeconds, type StorySeconds } from './types';

/** A resolved passage with the given effective times and timing members. */
function resolved(start: number, end: number, fields: PlainTimes<Partial<Cut>> = {}): ResolvedCut {
  return { ...makeCut(fields), start: sourceSeconds(start), end: sourceSeconds(end), transcript: '', validation: { status: 'match', message: '' } };
}

const span = (range: { sourceStart: number; sourceEnd: number; outputStart: number; outputEnd: number }) => [
  range.sourceStart,
  range.sourceEnd,
  range.outputStart,
  range.outputEnd,
];

describe('snapSourceRanges', () => {
  it('gives source and story times types that the type checker keeps apart', () => {
    const [range] = snapSourceRanges([resolved(10, 12)], 25, undefined);
    // @ts-expect-error a time on the story's time line is not a time of the recording
    const misplaced: SourceSeconds = range!.outputStart;
    // @ts-expect-error nor the other way round
    const reversed: StorySeconds = range!.sourceStart;
    expect([misplaced, reversed]).toEqual([0, 10]);
  });

  it('pads cue-based sides, snaps refined ones and lays the ranges end to end', () => {
    const ranges = snapSourceRanges(
      [resolved(10, 12), resolved(10.03, 12.01, { alignedStart: 10.03, alignedEnd: 12.01 })],
      25,
      undefined,
      0.2,
    );
    expect(ranges.map(span)).toEqual([
      [9.8, 12.2, 0, expect.closeTo(2.4, 12)],
      [10, 12.04, expect.closeTo(2.4, 12), expect.closeTo(4.44, 12)],
    ]);
    expect(ranges[1]!.sourceEnd * 25).toBeCloseTo(301, 9);
  });

  it.each<[string, ResolvedCut, number, number]>([
    ['previous word end floored into: start leaves the word out', resolved(9.95, 13, { alignedStart: 9.95, alignedEnd: 13, speechStart: 10, previousSpeechEnd: 9.95 }), 9.96, 13],
    ['leaving out the previous word would start inside the first word', resolved(10.01, 13, { alignedStart: 10.01, alignedEnd: 13, speechStart: 10.02, previousSpeechEnd: 10.01 }), 10, 13],
    ['a padded start still after the first word moves back to it', resolved(10.7, 13, { alignedEnd: 13, speechStart: 10.1 }), 10.08, 13],
    ['padding may reach before the first word', resolved(10.5, 13, { alignedEnd: 13, speechStart: 10.1 }), 10, 13],
    ['a start after the first word moves back to it', resolved(10.3, 13, { alignedStart: 10.3, alignedEnd: 13, speechStart: 10.1 }), 10.08, 13],
    ['an end before the last word moves up to it', resolved(10, 12.5, { alignedStart: 10, alignedEnd: 12.5, speechEnd: 12.93 }), 10, 12.96],
    ['an end into the next word is pulled back', resolved(10, 13.1, { alignedStart: 10, alignedEnd: 13.1, speechEnd: 12.9, nextSpeechStart: 13.01 }), 10, 13],
    ['pulling back would end inside the last word', resolved(10, 13.1, { alignedStart: 10, alignedEnd: 13.1, speechEnd: 13.02, nextSpeechStart: 13.03 }), 10, 13.04],
    ['padding is kept out of the next word', resolved(10, 13, { alignedStart: 10, speechEnd: 12.9, nextSpeechStart: 13.1 }), 10, 13.08],
  ])('guards at 25 fps: %s', (_, cut, start, end) => {
    const [range] = snapSourceRanges([cut], 25, undefined, 0.5);
    expect(range!.sourceStart).toBeCloseTo(start, 12);
    expect(range!.sourceEnd).toBeCloseTo(end, 12);
  });

  it('puts typed times on the nearest frame, unguarded, clamps to the last frame and skips empty ranges', () => {
    const ranges = snapSourceRanges(
      [
        resolved(10.013, 12, { manualStart: 10.013, speechStart: 10.5, previousSpeechEnd: 10.2 }),
        resolved(30, 25, { manualStart: 30, manualEnd: 25 }),
        // Frame 550.3 ends on 550, as the XML export has always cut it.
        resolved(20.03, 22.012, { manualStart: 20.03, manualEnd: 22.012 }),
        // Shorter than half a frame: still one frame.
        resolved(50, 50.01, { manualStart: 50, manualEnd: 50.01 }),
        resolved(95, 140, { manualEnd: 140 }),
        resolved(120, 130),
      ],
      25,
      '100',
      0.2,
    );
    expect(ranges.map(span)).toEqual([
      [10, 12.2, 0, expect.closeTo(2.2, 12)],
      [20.04, 22, expect.closeTo(2.2, 12), expect.closeTo(4.16, 12)],
      [50, 50.04, expect.closeTo(4.16, 12), expect.closeTo(4.2, 12)],
      [94.8, 100, expect.closeTo(4.2, 12), expect.closeTo(9.4, 12)],
    ]);
  });

  it.each<[string, number, number | string | RecordingLength | undefined, number]>([
    ['a rate of 0 snaps at 25', 0, undefined, 10.04],
    ['a rate that is not a number snaps at 25', Number.NaN, undefined, 10.04],
    ['a negative rate snaps at 25', -30, undefined, 10.04],
    ['an empty duration is unlimited', 25, '', 10.04],
    ['a duration of "0" is unlimited', 25, '0', 10.04],
    ['a hexadecimal duration is unlimited', 25, '0x5', 10.04],
    ['a numeric duration clamps to its whole frames', 25, 10.01, 10],
    ['a duration written with spaces clamps', 25, ' 10.01 ', 10],
    ['a duration past half a frame does not hold that frame', 25, 10.03, 10],
    ['a duration on a frame boundary holds its last frame', 25, 10.04, 10.04],
    ['the inspected pictures end the ranges where the sound runs on', 25, { seconds: 12, pictureRate: 25, pictureFrames: 250 }, 10]
  ])('%s', (_, fps, duration, end) => {
    const [range] = snapSourceRanges([resolved(9, 10.01, { alignedStart: 9, alignedEnd: 10.01 })], fps, duration);
    expect(range!.sourceEnd).toBeCloseTo(end, 12);
  });

  it('lands on the intended frame where seconds × rate is a hair off', () => {
    // 0.28 × 25 is 7.000000000000001 and 0.29 × 100 is 28.999999999999996 on doubles.
    const [range] = snapSourceRanges([resolved(0.28, 0.29, { alignedStart: 0.28, alignedEnd: 0.29 })], 25, undefined);
    expect(range!.sourceStart * 25).toBeCloseTo(7, 9);
    expect(range!.sourceEnd * 25).toBeCloseTo(8, 9);
    const [exact] = snapSourceRanges([resolved(0.28, 0.56, { alignedStart: 0.28, alignedEnd: 0.56 })], 25, undefined);
    expect([exact!.sourceStart * 25, exact!.sourceEnd * 25].map(Math.round)).toEqual([7, 14]);
  });

  it('measures the story as the end of the last range', () => {
    expect(storyLength([])).toBe(0);
    const ranges = snapSourceRanges([resolved(1, 2), resolved(5, 7)], 25, undefined);
    expect(storyLength(ranges)).toBeCloseTo(3, 12);
  });
});

describe('snapping against exact rational arithmetic', () => {
  interface ReferenceCut {
    start: Rational;
    end: Rational;
    startRefined: boolean;
    endRefined: boolean;
    speechStart?: Rational;
    previousSpeechEnd?: Rational;
    speechEnd?: Rational;
    nextSpeechStart?: Rational;
  }

  /** The snapping rules on exact rationals: start and end frames. */
  function referenceFrames(cut: ReferenceCut, fps: Rational, padding: Rational): [bigint, bigint] {
    const frames = (t: Rational) => mul(t, fps);
    const after = (frame: bigint, t: Rational) => compare(rational(frame), frames(t)) > 0;
    const before = (frame: bigint, t: Rational) => compare(rational(frame), frames(t)) < 0;
    let s = floor(frames(cut.startRefined ? cut.start : sub(cut.start, padding)));
    let e = ceil(frames(cut.endRefined ? cut.end : add(cut.end, padding)));
    if (cut.speechStart && after(s, cut.speechStart)) s = floor(frames(cut.speechStart));
    if (cut.previousSpeechEnd && before(s, cut.previousSpeechEnd)) {
      const h = ceil(frames(cut.previousSpeechEnd));
      s = cut.speechStart && after(h, cut.speechStart) ? floor(frames(cut.speechStart)) : h;
    }
    if (cut.speechEnd && before(e, cut.speechEnd)) e = ceil(frames(cut.speechEnd));
    if (cut.nextSpeechStart && after(e, cut.nextSpeechStart)) {
      const h = floor(frames(cut.nextSpeechStart));
      e = cut.speechEnd && before(h, cut.speechEnd) ? ceil(frames(cut.speechEnd)) : h;
    }
    return [s < 0n ? 0n : s, e];
  }

  const ms = (value: number) => rational(value, 1000);

  it.each(SWEEP_RATES)('at $label, millisecond times over four hours snap to the exact frames of its grid', ({ fps, grid }) => {
    const random = seededRandom(Math.round(fps * 1000));
    const padding = 200;
    const failures: string[] = [];
    for (let i = 0; i < 4000; i++) {
      const startMs = i < 1000 ? i * 3 : randomInteger(random, 0, 4 * 3600_000);
      const endMs = startMs + randomInteger(random, 1, 20_000);
      const startRefined = random() < 0.5;
      const endRefined = random() < 0.5;
      const fields: PlainTimes<Partial<Cut>> = {};
      const reference: ReferenceCut = { start: ms(startMs), end: ms(endMs), startRefined, endRefined };
      if (startRefined) fields.alignedStart = startMs / 1000;
      if (endRefined) fields.alignedEnd = endMs / 1000;
      if (random() < 0.5) {
        const speechStartMs = startMs + randomInteger(random, -300, 300);
        fields.speechStart = speechStartMs / 1000;
        reference.speechStart = ms(speechStartMs);
      }
      if (random() < 0.5) {
        const previousMs = startMs + randomInteger(random, -400, 100);
        fields.previousSpeechEnd = previousMs / 1000;
        reference.previousSpeechEnd = ms(previousMs);
      }
      if (random() < 0.5) {
        const speechEndMs = endMs + randomInteger(random, -300, 300);
        fields.speechEnd = speechEndMs / 1000;
        reference.speechEnd = ms(speechEndMs);
      }
      if (random() < 0.5) {
        const nextMs = endMs + randomInteger(random, -100, 400);
        fields.nextSpeechStart = nextMs / 1000;
        reference.nextSpeechStart = ms(nextMs);
      }
      const [s, e] = referenceFrames(reference, grid, ms(padding));
      const ranges = snapSourceRanges([resolved(startMs / 1000, endMs / 1000, fields)], fps, undefined, padding / 1000);
      const label = `case ${i}: ${startMs}–${endMs} ms ${JSON.stringify(fields)}`;
      if (e <= s) {
        if (ranges.length !== 0) failures.push(`${label}: expected no range`);
        continue;
      }
      const range = ranges[0];
      if (!range) {
        failures.push(`${label}: expected frames ${s}–${e}, got no range`);
        continue;
      }
      // The code divides by the double rate; allow two units in the last place.
      if (!closeToExact(range.sourceStart, div(rational(s), grid), 2) || !closeToExact(range.sourceEnd, div(rational(e), grid), 2)) {
        failures.push(`${label}: expected frames ${s}–${e}, got ${range.sourceStart * fps}–${range.sourceEnd * fps}`);
      }
    }
    expect(failures.slice(0, 5)).toEqual([]);
  }, 60_000);

  it.each(SWEEP_RATES)('at $label, frame boundaries of its grid stay on their frame', ({ fps, grid }) => {
    const failures: string[] = [];
    const rate = frameGridRate(fps);
    for (let n = 0; n < 400_000; n += 113) {
      const t = n / rate;
      const end = (n + 1) / rate;
      const [refined] = snapSourceRanges([resolved(t, end, { alignedStart: t, alignedEnd: end })], fps, undefined);
      const [padded] = snapSourceRanges([resolved(t, end)], fps, undefined, 0);
      const [typed] = snapSourceRanges([resolved(t, end, { manualStart: t, manualEnd: end })], fps, undefined);
      for (const range of [refined!, padded!, typed!]) {
        if (!closeToExact(range.sourceStart, div(rational(n), grid), 2) || !closeToExact(range.sourceEnd, div(rational(n + 1), grid), 2)) {
          failures.push(`frame ${n}: ${range.sourceStart * fps}–${range.sourceEnd * fps}`);
        }
      }
    }
    expect(failures.slice(0, 5)).toEqual([]);
  }, 60_000);
});

describe('ranges of the open project', () => {
  const settings: ExportSettings = {
    fps: 25,
    audioChannels: 2,
    sourceStartTimecode: '00:00:00:00',
    sourcePath: '/media/talk.mov',
    sourceDuration: '',
    paddingFrames: 0,
    width: 1920,
    height: 1080,
    timelineOffsetSeconds: 0,
    timelineOffsetTimecode: '00:00:00:00',
    timelineOffsetFps: 25,
  };
  const cues = contiguousCues(['one two three', 'four five six', 'seven eight', 'nine ten'], 2, 10);
  const project = (fields: Partial<OpenProjectView['document']> = {}): OpenProjectView => ({
    document: { exportSettings: settings, cutPaddingSeconds: 0.2, ...fields },
    cues,
  });

  it('has no settings, passages or ranges without an open project', () => {
    const plan = makePlan([makeCut()]);
    expect(exportSettingsFor(plan, undefined)).toBeUndefined();
    expect(sourceRangesFor(plan, null)).toEqual([]);
  });

  it('lets the version\'s timing settings take precedence, member by member', () => {
    const plan = makePlan([], { timingSettings: { fps: 30, timelineOffsetTimecode: '01:00:00;00', cutPaddingSeconds: 0 } });
    expect(exportSettingsFor(plan, project({ leadingHandleSeconds: 0.3 }))).toEqual({
      ...settings,
      fps: 30,
      timelineOffsetTimecode: '01:00:00;00',
      cutPaddingSeconds: 0,
      leadingHandleSeconds: 0.3,
      trailingHandleSeconds: 0.15,
    });
    expect(exportSettingsFor(makePlan([]), project({ cutPaddingSeconds: undefined }))).toMatchObject({
      fps: 25,
      cutPaddingSeconds: 0.2,
      leadingHandleSeconds: 0.1,
    });
  });

  it('snaps at the version\'s own frame rate while the project\'s other settings stay', () => {
    const plan = makePlan([makeCut({ startCueId: 'cue-1', endCueId: 'cue-1', alignedStart: 10.01, alignedEnd: 11.99 })], {
      timingSettings: { fps: 30 },
    });
    const [range] = sourceRangesFor(plan, project());
    expect(range!.sourceStart * 30).toBeCloseTo(300, 9);
    expect(range!.sourceEnd * 30).toBeCloseTo(360, 9);
  });

  it('merges, resolves, pads and clamps to the recording\'s duration', () => {
    const plan = makePlan([
      makeCut({ startCueId: 'cue-1', endCueId: 'cue-1', quote: 'one two three' }),
      makeCut({ startCueId: 'cue-2', endCueId: 'cue-2', quote: 'four five' }),
      makeCut({ startCueId: 'cue-4', endCueId: 'cue-4', quote: 'nine ten' }),
    ]);
    const ranges = sourceRangesFor(plan, project({ sourceMedia: { durationSeconds: 17.9 } }));
    // 17.9 s ends halfway through frame 447, a picture the recording may not have: its
    // whole frames end at 447.
    expect(ranges.map(span)).toEqual([
      [9.8, 14.2, 0, expect.closeTo(4.4, 12)],
      [15.8, 17.88, expect.closeTo(4.4, 12), expect.closeTo(6.48, 12)],
    ]);
    expect(ranges[0]!.quote).toBe('one two three four five');
    expect(storyLength(ranges)).toBeCloseTo(6.48, 12);
  });

  it('takes the stated duration when the project has no recording facts', () => {
    const plan = makePlan([makeCut({ startCueId: 'cue-4', endCueId: 'cue-4' })]);
    const withText = project({ exportSettings: { ...settings, sourceDuration: '17.5' }, sourceMedia: null });
    expect(sourceRangesFor(plan, withText)[0]!.sourceEnd).toBe(17.48);
  });

  it('gives export passages their quote as transcript and keeps their check', () => {
    const plan = makePlan([makeCut({ startCueId: 'cue-1', endCueId: 'cue-1', quote: 'one two three' }), makeCut({ startCueId: 'cue-3', endCueId: 'cue-1', quote: 'x' })]);
    const passages = exportPassages(plan, project());
    expect(passages.map((cut) => [cut.transcript, cut.validation.status])).toEqual([
      ['one two three', 'match'],
      ['x', 'warning'],
    ]);
    expect(resolveCuts(plan, cues)[0]!.transcript).toBe('one two three');
  });
});
