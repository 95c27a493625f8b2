import { describe, expect, it } from 'vitest';
import { recordingFrames, type RecordingLength } from './recordingFrames';

describe('recordingFrames', () => {
  it.each<[string, RecordingLength, number, number | undefined]>([
    ['a 25 fps picture of 750 frames whose sound runs 25 ms on', { seconds: 30.025, pictureRate: 25, pictureFrames: 750 }, 25, 750],
    ['the same without the inspected pictures: the frame the sound ends in is not counted', { seconds: 30.025, pictureRate: 25 }, 25, 750],
    ['sound two seconds past the picture: only the inspected pictures count', { seconds: 32, pictureRate: 25, pictureFrames: 750 }, 25, 750],
    ['a duration on a frame boundary holds its last frame', { seconds: 30, pictureRate: 25 }, 25, 750],
    // Two frames at 30000/1001 last 0.0667333… s, which a prober writes as 0.066733.
    ['a duration written to the microsecond below a frame boundary', { seconds: '0.066733', pictureRate: 30000 / 1001 }, 29.97, 2],
    ['at another rate, the frame nearest the end of the last picture', { seconds: 30.025, pictureRate: 25, pictureFrames: 750 }, 30, 900],
    ['24 fps pictures on the 23.976 grid', { seconds: 4, pictureRate: 24, pictureFrames: 96 }, 23.976, 96],
    ['a typed 23.98 counts the 24000/1001 picture on its own grid', { seconds: 4.004, pictureRate: 24000 / 1001, pictureFrames: 96 }, 23.98, 96],
    ['without picture the duration is counted on the export grid', { seconds: '10.03' }, 25, 250],
    ['a recording shorter than a frame still has one', { seconds: 0.01 }, 25, 1],
    ['an unknown length', { seconds: '' }, 25, undefined],
    ['a length of 0', { seconds: 0, pictureRate: 25, pictureFrames: 0 }, 25, undefined],
  ])('%s', (_, length, fps, frames) => {
    expect(recordingFrames(length, fps)).toBe(frames);
  });
});
