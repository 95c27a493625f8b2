// Final Cut Pro time values: seconds written as "3600s" or "1001/30000s". Written values
// are exact reduced fractions computed on BigInt; read values are doubles.
import { frameGridRate } from '../model';

const INVALID_FRAME_TIME = 'Invalid frame time.';
const FRAME_TIME_TOO_LARGE = 'Frame time exceeds the Final Cut representation.';
const INVALID_TIME_VALUE = 'Invalid Final Cut time value.';
const INVALID_FRAME_RATE = 'Choose a valid frame rate.';

// Final Cut stores a time as a 64-bit signed numerator over a 32-bit unsigned denominator.
const LARGEST_NUMERATOR = 9223372036854775807n;
const LARGEST_DENOMINATOR = 4294967295n;

/** A non-negative exact number of seconds. */
export interface FrameTime {
  numerator: bigint;
  denominator: bigint;
}

function greatestCommonDivisor(a: bigint, b: bigint): bigint {
  while (b !== 0n) [a, b] = [b, a % b];
  return a;
}

function wholeNumber(value: bigint | number): bigint {
  if (typeof value === 'bigint') return value;
  if (!Number.isSafeInteger(value)) throw new Error(INVALID_FRAME_TIME);
  return BigInt(value);
}

/** The time numerator/denominator seconds, reduced, as "n/ds" (the denominator always written). */
export function formatFcpTime(numerator: bigint | number, denominator: bigint | number): string {
  let n = wholeNumber(numerator);
  let d = wholeNumber(denominator);
  if (d <= 0n || n < 0n) throw new Error(INVALID_FRAME_TIME);
  if (n === 0n) {
    d = 1n;
  } else {
    const divisor = greatestCommonDivisor(n, d);
    n /= divisor;
    d /= divisor;
  }
  if (n > LARGEST_NUMERATOR || d > LARGEST_DENOMINATOR) throw new Error(FRAME_TIME_TOO_LARGE);
  return `${n}/${d}s`;
}

const TIME_VALUE = /^(\d+(?:\.\d+)?)(?:\/(\d+))?s$/;

/** Seconds of a time value; a decimal numerator is allowed, signs and spaces are not. */
export function parseFcpTime(text: string): number {
  const match = TIME_VALUE.exec(text);
  if (!match) throw new Error(INVALID_TIME_VALUE);
  const denominator = match[2] === undefined ? 1 : Number(match[2]);
  if (denominator === 0) throw new Error(INVALID_TIME_VALUE);
  const seconds = Number(match[1]) / denominator;
  if (!Number.isFinite(seconds)) throw new Error(INVALID_TIME_VALUE);
  return seconds;
}

const WHOLE_TIME_VALUE = /^(\d+)(?:\/(\d+))?s$/;

/** The exact value of a time written with whole numbers only ("5s", "1001/30000s"); else nothing. */
export function exactFcpTime(text: string): FrameTime | undefined {
  const match = WHOLE_TIME_VALUE.exec(text);
  if (!match) return undefined;
  return { numerator: BigInt(match[1]!), denominator: BigInt(match[2] ?? '1') };
}

// The NTSC family, whose frames last 1001 thousandths of a nominal frame.
const NTSC_FRAME_DURATIONS: readonly { rate: number; text: string }[] = [
  { rate: 24000 / 1001, text: '1001/24000s' },
  { rate: 30000 / 1001, text: '1001/30000s' },
  { rate: 60000 / 1001, text: '1001/60000s' },
];

/**
 * The frame duration of a rate: 1001-based where the rate lies on an NTSC grid as every
 * output lays it (within 0.01, so a typed 23.98 or 29.98 too), else 1000/(rate × 1000)s
 * unreduced.
 */
export function frameDurationForRate(rate: number): string {
  if (typeof rate !== 'number' || !Number.isFinite(rate) || rate <= 0) throw new Error(INVALID_FRAME_RATE);
  const grid = frameGridRate(rate);
  return NTSC_FRAME_DURATIONS.find((ntsc) => ntsc.rate === grid)?.text ?? `1000/${Math.round(rate * 1000)}s`;
}
