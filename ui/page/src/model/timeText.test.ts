import { describe, expect, it } from 'vitest';
import { formatClockMs, formatSrtTime, parseSrtTime } from './timeText';

describe('parseSrtTime', () => {
  it.each([
    ['00:00:01,500', 1.5],
    ['00:01:02,500', 62.5],
    ['00:01:02.500', 62.5],
    ['100:00:00,001', 360000.001],
    ['00:01:02', 62],
    [`${'9'.repeat(400)}:00:00,000`, 0],
    ['1,5', 1.5],
    ['12.5s', 12.5],
    ['  7.25  ', 7.25],
    ['-1.5', -1.5],
    ['abc', 0],
    ['', 0],
    ['01:02', 62],
    ['1:2:3', 3723],
    [' 01 : 02 ', 62],
    ['::5', 5],
    ['00:00:01:12', 1.48],
    ['00:00:01:10', 1.4],
    ['1:2:3:4:5', 0],
    ['00:00:0x', 0],
    // numbers are read as plain decimals: no hexadecimal, exponent or infinity
    ['0x1A', 0],
    ['00:00:0x1A', 0],
    ['1e3', 1],
    ['00:00:1e3', 0],
    ['Infinity', 0],
    ['00:Infinity:00', 0],
    // only the first comma becomes a full stop
    ['00:00:01,5,0', 0],
  ])('%j is %d seconds', (text, seconds) => {
    expect(parseSrtTime(text)).toBeCloseTo(seconds, 12);
  });
});

describe('clock and SubRip time texts', () => {
  it.each([
    [3723.4567, '01:02:03.457'],
    [0, '00:00:00.000'],
    [-3, '00:00:00.000'],
    [Number.NaN, '00:00:00.000'],
    [0.0005, '00:00:00.001'],
    [0.0004, '00:00:00.000'],
    [59.9999, '00:01:00.000'],
    [360000, '100:00:00.000'],
    [4.44, '00:00:04.440'],
    // a sum of frame boundaries a hair below the intended millisecond
    [2.4 + 2.04, '00:00:04.440'],
  ])('%d seconds show as %s', (seconds, clock) => {
    expect(formatClockMs(seconds)).toBe(clock);
    expect(formatSrtTime(seconds)).toBe(clock.replace('.', ','));
  });

  it('reads back every millisecond it writes', () => {
    for (let ms = 0; ms < 3_700_000; ms += 997) {
      const text = formatSrtTime(ms / 1000);
      expect(Math.round(parseSrtTime(text) * 1000)).toBe(ms);
    }
  });
});
