// Number reading and the rounding used by time texts, timecodes and frame snapping.

const DECIMAL_WHOLE = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)$/;
const DECIMAL_PREFIX = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)/;
const DECIMAL_WITH_EXPONENT = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;

/**
 * A plain decimal number (sign, digits, optional fraction) that makes up the whole text.
 * Unlike `Number`, hexadecimal, exponents, "Infinity" and the empty text are refused.
 */
export function readDecimal(text: string): number | undefined {
  if (!DECIMAL_WHOLE.test(text)) return undefined;
  const value = Number(text);
  return Number.isFinite(value) ? value : undefined;
}

/** The plain decimal number at the start of the text; trailing characters are ignored. */
export function readDecimalPrefix(text: string): number | undefined {
  const match = DECIMAL_PREFIX.exec(text);
  if (!match) return undefined;
  const value = Number(match[0]);
  return Number.isFinite(value) ? value : undefined;
}

/**
 * A stored number written as text ("12.5", " 3600 ", "1e3"); surrounding white space is
 * allowed, hexadecimal and non-finite values are not.
 */
export function readNumberText(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value !== 'string') return undefined;
  const text = value.trim();
  if (!DECIMAL_WITH_EXPONENT.test(text)) return undefined;
  const number = Number(text);
  return Number.isFinite(number) ? number : undefined;
}

// Seconds × rate on doubles lands a hair beside the intended value (0.28 × 25 is
// 7.000000000000001), so a value this close to a whole number or a half counts as it.
// The relative part keeps the tolerance above the rounding error of long recordings.
const ABSOLUTE_TOLERANCE = 1e-9;
const RELATIVE_TOLERANCE = 4 * Number.EPSILON;

/** How far from a whole number (or a half) a frame count may lie and still count as it. */
export function toleranceAt(x: number): number {
  return Math.max(ABSOLUTE_TOLERANCE, Math.abs(x) * RELATIVE_TOLERANCE);
}

/** The whole number at or below x, taking a value within the tolerance of one as it. */
export function floorTolerant(x: number): number {
  const nearest = Math.round(x);
  return Math.abs(x - nearest) <= toleranceAt(x) ? nearest : Math.floor(x);
}

/** The whole number at or above x, taking a value within the tolerance of one as it. */
export function ceilTolerant(x: number): number {
  const nearest = Math.round(x);
  return Math.abs(x - nearest) <= toleranceAt(x) ? nearest : Math.ceil(x);
}

/** The nearest whole number, halves upward; a value within the tolerance of a half counts as the half. */
export function roundHalfUp(x: number): number {
  const below = Math.floor(x);
  return x - below >= 0.5 - toleranceAt(x) ? below + 1 : below;
}

/** A frame rate that is not a positive finite number counts as 25. */
export function usableFrameRate(fps: unknown): number {
  return typeof fps === 'number' && Number.isFinite(fps) && fps > 0 ? fps : 25;
}

// The NTSC rates as exact fractions; the rate lists offer them as 23.976, 29.97 and 59.94.
const NTSC_RATES = [24000 / 1001, 30000 / 1001, 60000 / 1001];
const NTSC_TOLERANCE = 0.01;

/**
 * The frame grid of an export rate: a rate within 0.01 of 24000/1001, 30000/1001 or
 * 60000/1001 is that exact rate, so the decimal 29.97 and the recording's 30000/1001 name
 * the same frames; any other usable rate is itself.
 */
export function frameGridRate(fps: unknown): number {
  const rate = usableFrameRate(fps);
  return NTSC_RATES.find((ntsc) => Math.abs(rate - ntsc) <= NTSC_TOLERANCE) ?? rate;
}

/** Whether a rate lies on an NTSC grid (within 0.01 of 24000/1001, 30000/1001 or 60000/1001). */
export function isNtscRate(fps: number): boolean {
  return NTSC_RATES.some((ntsc) => Math.abs(fps - ntsc) <= NTSC_TOLERANCE);
}

/**
 * The frame a time falls on: the nearest frame of the grid, halves upward, with the
 * tolerance of snapping. Every writer turns a range's times into frames this way, so one
 * passage names the same frames everywhere.
 */
export function frameAt(seconds: number, rate: number): number {
  return roundHalfUp(seconds * rate);
}
