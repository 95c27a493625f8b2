// A stored `finalCutOrigin` as the clip a project was made from, read once when the project
// opens: a record missing the members the clip's readers rely on counts as no clip.
import { valid, type Validator } from '../core';
import type { StoredClipOrigin } from '../model';

// The members not named are checked to be JSON (a stored document always is) and typed so.
const CLIP_ORIGIN_MEMBERS: Validator<StoredClipOrigin> = valid.objectWith(
  {
    xml: valid.string,
    name: valid.string,
    path: valid.string,
    frameDuration: valid.string,
    assetDuration: valid.number,
    rangeStart: valid.number,
    rangeDuration: valid.number,
    width: valid.number,
    height: valid.number,
  },
  valid.json,
);

const CLIP_ORIGIN: Validator<StoredClipOrigin | null> = valid.withDefault(CLIP_ORIGIN_MEMBERS, () => null);

export function readClipOrigin(value: unknown): StoredClipOrigin | null {
  return CLIP_ORIGIN.validate(value);
}
