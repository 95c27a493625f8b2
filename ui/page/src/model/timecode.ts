// SMPTE timecodes HH:MM:SS:FF, with SMPTE drop-frame labels (HH:MM:SS;FF) at exactly
// 29.97 and 59.94 frames per second. Frames are counted at the real rate
// (seconds × fps) and labelled at the nominal rate (round(fps)).

import { roundHalfUp } from './numbers';
import type { Seconds } from './types';

const TIMECODE = /^(\d\d):(\d\d):(\d\d)([:;])(\d\d)$/;

/** Labels dropped at the start of every minute not divisible by ten, or 0 when the rate has no drop-frame form. */
function dropCount(fps: number): number {
  if (fps === 29.97) return 2;
  if (fps === 59.94) return 4;
  return 0;
}

/** A rate whose nominal rate is at least one frame per second; anything else counts as 25. */
function labelRate(fps: number): number {
  return Number.isFinite(fps) && roundHalfUp(fps) >= 1 ? fps : 25;
}

/** Seconds of a timecode, or undefined when the text is not a valid timecode at this rate. */
export function parseTimecode(text: string, fps = 25): Seconds | undefined {
  const match = TIMECODE.exec(text.trim());
  if (!match) return undefined;
  const rate = labelRate(fps);
  const nominal = roundHalfUp(rate);
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  const seconds = Number(match[3]);
  const frames = Number(match[5]);
  if (minutes > 59 || seconds > 59 || frames >= nominal) return undefined;

  let count = (hours * 3600 + minutes * 60 + seconds) * nominal + frames;
  if (match[4] === ';') {
    const drop = dropCount(rate);
    if (drop === 0) return undefined;
    if (seconds === 0 && minutes % 10 !== 0 && frames < drop) return undefined;
    const totalMinutes = hours * 60 + minutes;
    count -= drop * (totalMinutes - Math.floor(totalMinutes / 10));
  }
  return count / rate;
}

function pad(value: number): string {
  return String(value).padStart(2, '0');
}

/**
 * The timecode of a time. With drop-frame wanted at exactly 29.97 or 59.94 the label
 * skips as SMPTE drop-frame does and uses ";"; at other rates the wish is ignored.
 */
export function formatTimecode(seconds: Seconds, fps = 25, dropFrame = false): string {
  const rate = labelRate(fps);
  const nominal = roundHalfUp(rate);
  let n = Number.isFinite(seconds) ? Math.max(0, roundHalfUp(seconds * rate)) : 0;
  let separator = ':';

  const drop = dropFrame ? dropCount(rate) : 0;
  if (drop > 0) {
    const perTenMinutes = nominal * 600 - 9 * drop;
    const tens = Math.floor(n / perTenMinutes);
    const rest = n % perTenMinutes;
    n += 9 * drop * tens + drop * Math.floor(Math.max(0, rest - drop) / (nominal * 60 - drop));
    separator = ';';
  }

  const hours = Math.floor(n / (nominal * 3600));
  n %= nominal * 3600;
  const minutes = Math.floor(n / (nominal * 60));
  n %= nominal * 60;
  const wholeSeconds = Math.floor(n / nominal);
  const frames = n % nominal;
  return `${pad(hours)}:${pad(minutes)}:${pad(wholeSeconds)}${separator}${pad(frames)}`;
}
