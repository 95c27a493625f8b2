import { describe, expect, it } from 'vitest';
import { fixedFreshness } from '../core/testSupport';
import type { SourceMedia } from '../model';
import { manifestJson, newProjectDocument, safeFileName } from './document';
import { DEFAULT_EXPORT_SETTINGS_TEXT, manifestHeadText } from './testSupport';

describe('safe file names', () => {
  it.each([
    ['  a/b:c  ', 'a-b-c'],
    ['   ', 'Untitled interview'],
    ['x\\y*z?"<>|', 'x-y-z-----'],
    ['Harbour interview', 'Harbour interview'],
  ])('%j becomes %j', (name, expected) => {
    expect(safeFileName(name)).toBe(expected);
  });
});

describe('a new document', () => {
  const media: SourceMedia = {
    path: '/media/a.mov',
    name: 'a.mov',
    durationSeconds: 61.5,
    width: 3840,
    height: 2160,
    fps: 50,
    audioChannels: 1,
  };

  it('takes its export settings and precise cuts from the recording', () => {
    const document = newProjectDocument('Interview', media, undefined, fixedFreshness());
    expect(document.exportSettings).toEqual({
      fps: 50,
      audioChannels: 1,
      sourceStartTimecode: '00:00:00:00',
      sourcePath: '/media/a.mov',
      sourceDuration: '61.5',
      paddingFrames: 0,
      width: 3840,
      height: 2160,
      timelineOffsetSeconds: 0,
      timelineOffsetTimecode: '00:00:00:00',
      timelineOffsetFps: 50,
    });
    expect(document.preciseCuts).toBe(true);
    expect(Object.keys(document).slice(6, 9)).toEqual(['sourceMediaPath', 'sourceMedia', 'directorVision']);
  });

  it('is written in the order of its members, without a recording key when made from a transcript alone', () => {
    expect(manifestJson(newProjectDocument('Notes only', undefined, undefined, fixedFreshness()))).toBe(
      `${manifestHeadText({ schemaVersion: 7, id: '00000000-0000-4000-8000-000000000001', name: 'Notes only', createdAt: '2025-03-01T10:00:00.000Z', updatedAt: '2025-03-01T10:00:00.000Z', cutPaddingSeconds: 0.2 })}
  "plans": [],
  "exports": [],
${DEFAULT_EXPORT_SETTINGS_TEXT}
}`,
    );
  });

  it('keeps the null of a recording without picture and leaves absent members out', () => {
    const document = { ...newProjectDocument('Audio', null, 'words.srt', fixedFreshness()), alignmentCache: undefined };
    const written = JSON.parse(manifestJson(document)) as Record<string, unknown>;
    expect(written.sourceMedia).toBeNull();
    expect(written.preciseCuts).toBe(false);
    expect(written.transcriptFile).toBe('words.srt');
    expect('alignmentCache' in written).toBe(false);
  });
});
