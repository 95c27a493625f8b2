// The clock and SubRip time texts.

import { readDecimal, readDecimalPrefix, roundHalfUp } from './numbers';
import type { Seconds } from './types';

const COMMON_TIME = /^(\d+):(\d+):(\d+)(?:[,.](\d+))?$/;

/**
 * One time of a SubRip time line, in seconds; 0 when unreadable. Accepts HH:MM:SS,mmm,
 * MM:SS, HH:MM:SS:FF (frames at 25 per second) and a bare number of seconds ("12.5s").
 */
export function parseSrtTime(text: string): Seconds {
  const trimmed = text.trim();
  // The usual HH:MM:SS,mmm form, read the same way as below without splitting.
  const common = COMMON_TIME.exec(trimmed);
  if (common) {
    const [, hours, minutes, seconds, fraction] = common as unknown as [string, string, string, string, string | undefined];
    const h = Number(hours);
    const m = Number(minutes);
    const s = Number(fraction === undefined ? seconds : `${seconds}.${fraction}`);
    return Number.isFinite(h) && Number.isFinite(m) && Number.isFinite(s) ? h * 3600 + m * 60 + s : 0;
  }

  const value = trimmed.replace(',', '.');
  if (!value.includes(':')) return readDecimalPrefix(value) ?? 0;

  const numbers: number[] = [];
  for (const part of value.split(':')) {
    const piece = part.trim();
    const number = piece === '' ? 0 : readDecimal(piece);
    if (number === undefined) return 0;
    numbers.push(number);
  }
  const [a = 0, b = 0, c = 0, d = 0] = numbers;
  switch (numbers.length) {
    case 4:
      return a * 3600 + b * 60 + c + d / 25;
    case 3:
      return a * 3600 + b * 60 + c;
    case 2:
      return a * 60 + b;
    default:
      return 0;
  }
}

function pad(value: number, width: number): string {
  return String(value).padStart(width, '0');
}

function formatMilliseconds(seconds: Seconds, separator: string): string {
  const n = Number.isFinite(seconds) ? Math.max(0, roundHalfUp(seconds * 1000)) : 0;
  const hours = Math.floor(n / 3_600_000);
  const minutes = Math.floor((n % 3_600_000) / 60_000);
  const wholeSeconds = Math.floor((n % 60_000) / 1000);
  const milliseconds = n % 1000;
  return `${pad(hours, 2)}:${pad(minutes, 2)}:${pad(wholeSeconds, 2)}${separator}${pad(milliseconds, 3)}`;
}

/** HH:MM:SS.mmm; hours are not wrapped and a negative time shows as zero. */
export function formatClockMs(seconds: Seconds): string {
  return formatMilliseconds(seconds, '.');
}

/** HH:MM:SS,mmm, the SubRip form. */
export function formatSrtTime(seconds: Seconds): string {
  return formatMilliseconds(seconds, ',');
}
