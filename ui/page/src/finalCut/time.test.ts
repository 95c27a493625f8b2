import { describe, expect, it } from 'vitest';
import { formatFcpTime, frameDurationForRate, parseFcpTime } from './time';
import { escapeFcpXml } from './xmlText';

const LARGEST_NUMERATOR = 2n ** 63n - 1n;
const LARGEST_DENOMINATOR = 2n ** 32n - 1n;

describe('formatFcpTime', () => {
  it.each<[bigint | number, bigint | number, string]>([
    [0, 25000, '0/1s'],
    [10000, 25000, '2/5s'],
    [25000, 25000, '1/1s'],
    [30030, 30000, '1001/1000s'],
    [3600, 1, '3600/1s'],
    [LARGEST_NUMERATOR, 1n, `${LARGEST_NUMERATOR}/1s`],
    [1n, LARGEST_DENOMINATOR, `1/${LARGEST_DENOMINATOR}s`],
    // The limits apply to the reduced fraction.
    [2n ** 63n, 2n, `${2n ** 62n}/1s`],
    [2n ** 32n, 2n ** 33n, '1/2s'],
    [3n * LARGEST_NUMERATOR, 3n, `${LARGEST_NUMERATOR}/1s`],
  ])('%s / %s is %s', (numerator, denominator, text) => {
    expect(formatFcpTime(numerator, denominator)).toBe(text);
  });

  it.each<[bigint | number, bigint | number, string]>([
    [1, 0, 'Invalid frame time.'],
    [1, -25, 'Invalid frame time.'],
    [-1, 25, 'Invalid frame time.'],
    [1.5, 25, 'Invalid frame time.'],
    [2 ** 60, 25, 'Invalid frame time.'],
    [LARGEST_NUMERATOR + 1n, 1n, 'Frame time exceeds the Final Cut representation.'],
    [1n, LARGEST_DENOMINATOR + 1n, 'Frame time exceeds the Final Cut representation.'],
    [2n, 2n ** 33n, 'Frame time exceeds the Final Cut representation.'],
  ])('%s / %s fails with %s', (numerator, denominator, message) => {
    expect(() => formatFcpTime(numerator, denominator)).toThrow(new Error(message));
  });
});

describe('parseFcpTime', () => {
  it.each([
    ['3600s', 3600],
    ['0s', 0],
    ['1001/30000s', 1001 / 30000],
    ['1.5s', 1.5],
    ['3.5/2s', 1.75],
    ['0012/0004s', 3],
  ])('%s is %d seconds', (text, seconds) => {
    expect(parseFcpTime(text)).toBe(seconds);
  });

  it.each(['', 's', '3600', '-1s', '+1s', ' 1s', '1s ', '1 s', '.5s', '1.s', '1e3s', '1/0s', '1/000s', '1/s', '1/2/3s', '1/2.5s', '1S', `${'9'.repeat(400)}s`])(
    '%j is refused',
    (text) => {
      expect(() => parseFcpTime(text)).toThrow(new Error('Invalid Final Cut time value.'));
    },
  );
});

describe('frameDurationForRate', () => {
  it.each([
    [25, '1000/25000s'],
    [24, '1000/24000s'],
    [30, '1000/30000s'],
    [50, '1000/50000s'],
    [60, '1000/60000s'],
    [12.5, '1000/12500s'],
    [23.976, '1001/24000s'],
    [24000 / 1001, '1001/24000s'],
    [23.977, '1001/24000s'],
    // Typed a little off an NTSC rate, within the 0.01 that every output allows.
    [23.98, '1001/24000s'],
    [29.98, '1001/30000s'],
    [59.95, '1001/60000s'],
    [23.965, '1000/23965s'],
    [29.97, '1001/30000s'],
    [30000 / 1001, '1001/30000s'],
    [59.94, '1001/60000s'],
    [60000 / 1001, '1001/60000s'],
  ])('%d fps is %s', (rate, text) => {
    expect(frameDurationForRate(rate)).toBe(text);
  });

  it.each([0, -25, Number.NaN, Number.POSITIVE_INFINITY, '25' as unknown as number, undefined as unknown as number])('%j is refused', (rate) => {
    expect(() => frameDurationForRate(rate)).toThrow(new Error('Choose a valid frame rate.'));
  });
});

describe('escapeFcpXml', () => {
  it.each<[unknown, string]>([
    [`Tom & "Jerry" <3 it's`, 'Tom &amp; &quot;Jerry&quot; &lt;3 it&apos;s'],
    ['&amp;', '&amp;amp;'],
    ['Zoë — 日本 😀', 'Zoë — 日本 😀'],
    [1920, '1920'],
    ['bell\u0007 lone \uD800', 'bell\uFFFD lone \uFFFD'],
  ])('%j is written %j', (value, text) => {
    expect(escapeFcpXml(value)).toBe(text);
  });
});
