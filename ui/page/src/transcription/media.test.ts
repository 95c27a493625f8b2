import { describe, expect, it } from 'vitest';
import { readInspection } from './media';

const answer = (frameCount?: unknown) => ({
  path: '/media/take.mov',
  name: 'take.mov',
  durationSeconds: 30.025,
  hasVideo: true,
  frameRateDetected: true,
  sourceMedia: { path: '/media/take.mov', name: 'take.mov', durationSeconds: 30.025, width: 1920, height: 1080, fps: 25, audioChannels: 2, frameCount },
  audioStreams: [{ index: 1, label: 'Audio track 2', isDefault: true, channels: 2 }],
});

describe('the pictures of the inspected recording', () => {
  it.each<[string, unknown, number | undefined]>([
    ['a whole count is kept', 750, 750],
    ['no count', undefined, undefined],
    ['a count of 0', 0, undefined],
    ['a fraction', 750.5, undefined],
    ['a count as text', '750', undefined],
  ])('%s', (_, frameCount, kept) => {
    expect(readInspection(answer(frameCount)).sourceMedia?.frameCount).toBe(kept);
  });
});
