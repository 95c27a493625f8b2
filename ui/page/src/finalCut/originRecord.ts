// A project's stored `finalCutOrigin` as the clip it was made from; a record missing the
// members the clip actions read counts as none.
import { isRecord } from '../core';
import type { FinalCutOrigin } from './origin';

const TEXTS = ['xml', 'name', 'path', 'frameDuration'] as const;
const NUMBERS = ['assetDuration', 'rangeStart', 'rangeDuration', 'width', 'height'] as const;

export function readClipOrigin(value: unknown): FinalCutOrigin | null {
  if (!isRecord(value)) return null;
  if (TEXTS.some((member) => typeof value[member] !== 'string')) return null;
  if (NUMBERS.some((member) => typeof value[member] !== 'number')) return null;
  return value as unknown as FinalCutOrigin;
}
