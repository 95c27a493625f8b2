// Exact rational arithmetic on BigInt, the reference that frame arithmetic is checked
// against. Nothing here goes through floating point.

export interface Rational {
  n: bigint;
  d: bigint; // always > 0
}

function gcd(a: bigint, b: bigint): bigint {
  a = a < 0n ? -a : a;
  b = b < 0n ? -b : b;
  while (b !== 0n) [a, b] = [b, a % b];
  return a;
}

export function rational(n: bigint | number, d: bigint | number = 1n): Rational {
  let num = BigInt(n);
  let den = BigInt(d);
  if (den < 0n) {
    num = -num;
    den = -den;
  }
  const g = gcd(num, den) || 1n;
  return { n: num / g, d: den / g };
}

export const add = (a: Rational, b: Rational) => rational(a.n * b.d + b.n * a.d, a.d * b.d);
export const sub = (a: Rational, b: Rational) => rational(a.n * b.d - b.n * a.d, a.d * b.d);
export const mul = (a: Rational, b: Rational) => rational(a.n * b.n, a.d * b.d);
export const div = (a: Rational, b: Rational) => rational(a.n * b.d, a.d * b.n);
export const compare = (a: Rational, b: Rational) => {
  const left = a.n * b.d;
  const right = b.n * a.d;
  return left < right ? -1 : left > right ? 1 : 0;
};
export const abs = (a: Rational) => rational(a.n < 0n ? -a.n : a.n, a.d);

export function floor(a: Rational): bigint {
  const q = a.n / a.d;
  return a.n < 0n && q * a.d !== a.n ? q - 1n : q;
}

export function ceil(a: Rational): bigint {
  return -floor(rational(-a.n, a.d));
}

/** Nearest whole number, halves upward. */
export function roundHalfUp(a: Rational): bigint {
  return floor(add(a, rational(1n, 2n)));
}

// The page counts a frame count within 1e-9 of a half as the half: a time typed as a
// decimal lands on a half frame although its double lies a hair below (1000.02 s × 25).
const FRAME_TOLERANCE = rational(1n, 1_000_000_000n);

/** The frame a time falls on: nearest whole number, halves upward, within the page's frame tolerance. */
export function nearestFrame(a: Rational): bigint {
  return floor(add(a, add(rational(1n, 2n), FRAME_TOLERANCE)));
}

/** The exact value of a double. */
export function fromDouble(x: number): Rational {
  if (!Number.isFinite(x)) throw new Error(`not finite: ${x}`);
  if (x === 0) return rational(0n);
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, x);
  const bits = view.getBigUint64(0);
  const negative = bits >> 63n === 1n;
  const exponentBits = Number((bits >> 52n) & 0x7ffn);
  let mantissa = bits & ((1n << 52n) - 1n);
  let exponent: number;
  if (exponentBits === 0) {
    exponent = -1074;
  } else {
    mantissa |= 1n << 52n;
    exponent = exponentBits - 1075;
  }
  const value =
    exponent >= 0 ? rational(mantissa << BigInt(exponent)) : rational(mantissa, 1n << BigInt(-exponent));
  return negative ? rational(-value.n, value.d) : value;
}

/** Whether the double is within `ulps` units in the last place of the exact value. */
export function closeToExact(x: number, exact: Rational, ulps = 1): boolean {
  const error = abs(sub(fromDouble(x), exact));
  const magnitude = Math.abs(x) || Number.MIN_VALUE;
  const ulp = fromDouble(Math.pow(2, Math.floor(Math.log2(magnitude)) - 52));
  return compare(error, mul(ulp, rational(ulps))) <= 0;
}

/**
 * The frame rates in the sweep: the double the code is given, the rate it stands for, and
 * the grid frames are counted on (a decimal NTSC rate counts as the exact one).
 */
export const SWEEP_RATES: { fps: number; exact: Rational; label: string; grid: Rational }[] = [
  { fps: 25, exact: rational(25), label: '25', grid: rational(25) },
  { fps: 24, exact: rational(24), label: '24', grid: rational(24) },
  { fps: 23.976, exact: rational(23976, 1000), label: '23.976', grid: rational(24000, 1001) },
  { fps: 29.97, exact: rational(2997, 100), label: '29.97', grid: rational(30000, 1001) },
  { fps: 30000 / 1001, exact: rational(30000, 1001), label: '30000/1001', grid: rational(30000, 1001) },
  { fps: 30, exact: rational(30), label: '30', grid: rational(30) },
  { fps: 50, exact: rational(50), label: '50', grid: rational(50) },
  { fps: 59.94, exact: rational(5994, 100), label: '59.94', grid: rational(60000, 1001) },
  { fps: 60, exact: rational(60), label: '60', grid: rational(60) },
];
