// A project's stored `finalCutOrigin` as the clip it was made from; a record missing the
// members the clip actions read counts as none.
import { valid, type Validator } from '../core';
import type { FinalCutOrigin } from './origin';

/** The members of a stored clip that the clip actions read. */
type ReadClipMembers = Pick<
  FinalCutOrigin,
  'xml' | 'name' | 'path' | 'frameDuration' | 'assetDuration' | 'rangeStart' | 'rangeDuration' | 'width' | 'height'
>;

const CLIP_ORIGIN: Validator<ReadClipMembers | null> = valid.withDefault(
  valid.object({
    xml: valid.string,
    name: valid.string,
    path: valid.string,
    frameDuration: valid.string,
    assetDuration: valid.number,
    rangeStart: valid.number,
    rangeDuration: valid.number,
    width: valid.number,
    height: valid.number,
  }),
  () => null,
);

export function readClipOrigin(value: unknown): FinalCutOrigin | null {
  // The page stores the whole clip it was made from and carries the members it does not
  // read as they are; only the ones it reads are checked.
  return CLIP_ORIGIN.validate(value) as FinalCutOrigin | null;
}
