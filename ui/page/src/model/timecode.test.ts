import { describe, expect, it } from 'vitest';
import { formatTimecode, parseTimecode } from './timecode';
import { closeToExact, div, rational, roundHalfUp, mul, SWEEP_RATES, type Rational } from './testSupport/rational';

const pad = (n: number) => String(n).padStart(2, '0');

/**
 * Drop-frame labels in counting order, made by stepping the label one frame at a time
 * and skipping the first D labels of every minute not divisible by ten; independent of
 * the closed form the code uses.
 */
function* dropFrameLabels(nominal: number, drop: number, count: number): Generator<string> {
  let [h, m, s, f] = [0, 0, 0, 0];
  for (let frame = 0; frame < count; frame++) {
    yield `${pad(h)}:${pad(m)}:${pad(s)};${pad(f)}`;
    f++;
    if (f === nominal) {
      f = 0;
      s++;
      if (s === 60) {
        s = 0;
        m++;
        if (m === 60) {
          m = 0;
          h++;
        }
        if (m % 10 !== 0) f = drop;
      }
    }
  }
}

describe('parseTimecode', () => {
  it.each<[string, number, number | undefined]>([
    ['01:00:00:00', 25, 3600],
    [' 00:00:01:12 ', 25, 1.48],
    ['99:59:59:24', 25, 359999.96],
    ['1:00:00:00', 25, undefined],
    ['00:60:00:00', 25, undefined],
    ['00:00:60:00', 25, undefined],
    ['00:00:00:25', 25, undefined],
    ['00:00:00:24', 24, undefined],
    ['00:00:00:29', 29.97, 29 / 29.97],
    ['00:00:00;00', 25, undefined],
    ['00:00:00.00', 25, undefined],
    ['00:00:00:0', 25, undefined],
    ['00:01:00;00', 29.97, undefined],
    ['00:01:00;01', 29.97, undefined],
    ['00:01:00;02', 29.97, 1800 / 29.97],
    ['00:10:00;00', 29.97, 17982 / 29.97],
    ['00:10:00;01', 29.97, 17983 / 29.97],
    ['00:01:00;03', 59.94, undefined],
    ['00:01:00;04', 59.94, 3600 / 59.94],
    ['00:10:00;00', 59.94, 35964 / 59.94],
    // drop-frame is defined at exactly 29.97 and 59.94 only
    ['00:01:00;02', 30000 / 1001, undefined],
    ['00:10:00;00', 30000 / 1001, undefined],
    ['00:10:00;00', 60000 / 1001, undefined],
    ['00:00:10;00', 30, undefined],
    // the label is read at the nominal rate and divided by the real one
    ['00:00:01:00', 30000 / 1001, 30 / (30000 / 1001)],
    ['00:00:01:00', 23.976, 24 / 23.976],
  ])('%s at %d', (text, fps, seconds) => {
    const result = parseTimecode(text, fps);
    if (seconds === undefined) expect(result).toBeUndefined();
    else expect(result).toBeCloseTo(seconds, 9);
  });

  it('defaults to 25 frames per second', () => {
    expect(parseTimecode('00:00:02:05')).toBeCloseTo(2.2, 12);
  });
});

describe('formatTimecode', () => {
  it.each<[number, number, boolean, string]>([
    [60, 29.97, true, '00:00:59;28'],
    [1800 / 29.97, 29.97, true, '00:01:00;02'],
    [17982 / 29.97, 29.97, true, '00:10:00;00'],
    [60, 25, true, '00:01:00:00'],
    [1, 29.97, false, '00:00:01:00'],
    [3600, 25, false, '01:00:00:00'],
    [360000, 25, false, '100:00:00:00'],
    [-5, 25, false, '00:00:00:00'],
    [12.5, 25, false, '00:00:12:13'],
    [0.02, 25, false, '00:00:00:01'],
    [0.0199, 25, false, '00:00:00:00'],
    [1800 / 29.97, 30000 / 1001, true, '00:01:00:00'],
    [3600 / 59.94, 59.94, true, '00:01:00;04'],
  ])('%d s at %d (drop %s) is %s', (seconds, fps, drop, label) => {
    expect(formatTimecode(seconds, fps, drop)).toBe(label);
  });

  it('falls back to 25 frames per second for a rate that is not usable', () => {
    expect(formatTimecode(2, 0)).toBe('00:00:02:00');
    expect(formatTimecode(2, Number.NaN)).toBe('00:00:02:00');
    expect(parseTimecode('00:00:02:00', 0)).toBe(2);
  });
});

describe('drop-frame labels around each tenth minute', () => {
  // Frame n is shown at n / fps seconds; each row is the last label of a minute and the next.
  const boundaries: [number, string, string][] = [];
  for (let minute = 1; minute <= 60; minute++) {
    for (const [fps, nominal, drop] of [
      [29.97, 30, 2],
      [59.94, 60, 4],
    ] as const) {
      const perTen = nominal * 600 - 9 * drop;
      const framesBefore = Math.floor(minute / 10) * perTen + (minute % 10) * (nominal * 60 - drop) + (minute % 10 === 0 ? 0 : drop);
      const first = minute % 10 === 0 ? 0 : drop;
      const h = Math.floor(minute / 60);
      const m = minute % 60;
      const prevH = Math.floor((minute - 1) / 60);
      const prevM = (minute - 1) % 60;
      boundaries.push([
        fps,
        `${pad(prevH)}:${pad(prevM)}:59;${pad(nominal - 1)} @${framesBefore - 1}`,
        `${pad(h)}:${pad(m)}:00;${pad(first)} @${framesBefore}`,
      ]);
    }
  }

  it.each(boundaries)('at %d: %s is followed by %s', (fps, before, after) => {
    for (const entry of [before, after]) {
      const [label, frameText] = entry.split(' @') as [string, string];
      const frame = Number(frameText);
      expect(formatTimecode(frame / fps, fps, true)).toBe(label);
      expect(parseTimecode(label, fps)! * fps).toBeCloseTo(frame, 6);
    }
  });

  it.each([
    [29.97, 30, 2],
    [59.94, 60, 4],
  ])('at %d every frame of the first 70 minutes gets the next label in counting order and reads back', (fps, nominal, drop) => {
    const exactRate = fps === 29.97 ? rational(2997, 100) : rational(5994, 100);
    const count = nominal * 60 * 70;
    let frame = 0;
    for (const label of dropFrameLabels(nominal, drop, count)) {
      const seconds = parseTimecode(label, fps);
      const problem =
        seconds === undefined
          ? 'refused'
          : formatTimecode(frame / fps, fps, true) !== label
            ? `frame shows as ${formatTimecode(frame / fps, fps, true)}`
            : formatTimecode(seconds, fps, true) !== label
              ? `reads back as ${formatTimecode(seconds, fps, true)}`
              : // the seconds are frame / rate, correctly rounded from the exact quotient
                frame % 97 === 0 && !closeToExact(seconds, div(rational(frame), exactRate), 2)
                ? `reads as ${seconds} s`
                : '';
      if (problem !== '') expect(`${label} (frame ${frame}): ${problem}`).toBe(`${label} (frame ${frame})`);
      frame++;
    }
  }, 60_000);

  it('no label that drop-frame skips is valid', () => {
    for (let minute = 0; minute < 600; minute++) {
      const h = pad(Math.floor(minute / 60));
      const m = pad(minute % 60);
      for (const [fps, drop] of [
        [29.97, 2],
        [59.94, 4],
      ] as const) {
        for (let f = 0; f < drop; f++) {
          const valid = parseTimecode(`${h}:${m}:00;${pad(f)}`, fps) !== undefined;
          expect(valid).toBe(minute % 10 === 0);
        }
      }
    }
  });
});

describe('frame labels against exact rational arithmetic', () => {
  /** Non-drop label of frame n at nominal rate R, by whole-number division. */
  function nonDropLabel(frame: bigint, nominal: bigint): string {
    const h = frame / (nominal * 3600n);
    const m = (frame / (nominal * 60n)) % 60n;
    const s = (frame / nominal) % 60n;
    const f = frame % nominal;
    return `${String(h).padStart(2, '0')}:${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}:${String(f).padStart(2, '0')}`;
  }

  const times: number[] = [];
  for (let ms = 0; ms <= 3000; ms++) times.push(ms);
  for (let ms = 3001; ms <= 4 * 3600_000; ms += 7919) times.push(ms);

  it.each(SWEEP_RATES)('at $label, millisecond times get the frame round(t × fps), halves up', ({ fps, exact }) => {
    const nominal = roundHalfUp(exact);
    for (const ms of times) {
      const frame = roundHalfUp(mul(rational(ms, 1000), exact));
      const label = nonDropLabel(frame, nominal);
      const shown = formatTimecode(ms / 1000, fps);
      if (shown !== label) expect(`${ms} ms: ${shown}`).toBe(`${ms} ms: ${label}`);
    }
  }, 60_000);

  it.each(SWEEP_RATES)('at $label, every label reads back as frame / fps and formats to itself', ({ fps, exact }) => {
    const nominal = roundHalfUp(exact);
    for (let frame = 0n; frame < 200_000n; frame += 37n) {
      const label = nonDropLabel(frame, nominal);
      const seconds = parseTimecode(label, fps)!;
      const expected: Rational = div(rational(frame), exact);
      // The code divides by the double rate, which differs from the exact decimal rate
      // by at most half a unit in its last place: allow two units in the result.
      if (!closeToExact(seconds, expected, 2)) expect(`${label}: ${seconds}`).toBe(`${label}: exact`);
      expect(formatTimecode(seconds, fps)).toBe(label);
    }
  }, 60_000);
});
