import { describe, expect, it } from 'vitest';
import type { StoredClipOrigin } from '../model';
import { projectClip } from './origin';
import { storedClip } from './testSupport';

// A stored record that open accepted: the members it checks hold, the others are as written.
const whole = storedClip({ selectedAudioChannels: '1, 2' });
const { assetStartTime: _start, ...withoutStartText } = whole;
const { audioSources: _sources, ...withoutSources } = whole;
const { uid: _uid, colorSpace: _colour, audioRate: _rate, selectedAudioChannels: _channels, ...withoutOptional } = whole;

describe('projectClip', () => {
  it.each<[string, unknown, 'the record' | null]>([
    ['a whole clip with a member no reader names', { ...whole, note: 'kept' }, 'the record'],
    ['a clip without the members that may be left out', withoutOptional, 'the record'],
    ['a clip without the asset start as written, which the writer falls back from', withoutStartText, 'the record'],
    ['a clip without its audio sources, which the writer takes as one', withoutSources, 'the record'],
    ['a clip whose range is text', { ...whole, rangeStart: '2' }, null],
    ['a clip whose asset id is a number', { ...whole, assetId: 2 }, null],
    ['a clip whose uid is a number', { ...whole, uid: 6 }, null],
    ['no clip', undefined, null],
    ['a clip that is text', '<fcpxml/>', null],
  ])('%s', (_name, stored, reads) => {
    const clip = projectClip(stored as StoredClipOrigin | undefined);
    if (reads === null) expect(clip).toBeNull();
    else {
      expect(clip).toEqual(stored);
      expect(Object.keys(clip!)).toEqual(Object.keys(stored as object));
    }
  });
});
