import { describe, expect, it } from 'vitest';
import {
  buildPremiereStory,
  INVALID_AUDIO_TEXT,
  INVALID_REQUEST_TEXT,
  INVALID_SOURCE_TEXT,
  INVALID_STORY_TEXT,
  PASSAGE_COUNT_TEXT,
  PASSAGE_OUTSIDE_TEXT,
  UPDATE_REQUIRED_TEXT,
  validatePremiereRequest,
  validatePremiereSource,
  validatePremiereStory,
  type PremiereSource,
  type StoryPassage,
} from './messages';
import { PENDING_JOB_ID, storyDigestText, storyJobId } from './storyJobId';
import { premiereRequest, premiereSource, ticks, TICKS_PER_FRAME_25, TICKS_PER_FRAME_2997 } from './testSupport';
import { sourceSeconds } from '../model';

const passage = (sourceStart: number, sourceEnd: number, name = 'Opening'): StoryPassage => ({ name, sourceStart: sourceSeconds(sourceStart), sourceEnd: sourceSeconds(sourceEnd) });
const build = (ranges: StoryPassage[], source: unknown = premiereSource(), stream: number | null = 1) =>
  buildPremiereStory(source, 'v1', 'Harbour — Story v1', ranges, stream, PENDING_JOB_ID, '2025-03-01T10:00:00.000Z');
const failure = (run: () => unknown): string | null => {
  try {
    run();
    return null;
  } catch (error) {
    return (error as Error).message;
  }
};

describe('a Premiere source', () => {
  const withSource = (fields: Record<string, unknown>) => ({ ...premiereSource(), ...fields }) as PremiereSource;
  it.each<[string, Record<string, unknown>, boolean]>([
    ['as the panel writes it', {}, true],
    ['at one frame a second', { ticksPerFrame: '254016000000' }, true],
    ['with one tick more per frame than a second', { ticksPerFrame: '254016000001' }, false],
    ['with no frame length', { ticksPerFrame: '0' }, false],
    ['of no length', { durationTicks: '0' }, false],
    ['starting at tick 0', { startTicks: '0' }, true],
    ['with a 24-digit duration', { durationTicks: '9'.repeat(24) }, true],
    ['with a 25-digit duration', { durationTicks: '1'.repeat(25) }, false],
    ['with a signed tick text', { startTicks: '+0' }, false],
    ['with a blank in a tick text', { durationTicks: ' 1000' }, false],
    ['with a decimal point in a tick text', { ticksPerFrame: '10160640000.0' }, false],
    ['with ticks as a number', { durationTicks: 15240960000000 }, false],
    ['with a relative media path', { mediaPath: 'media/Harbour.mov' }, false],
    ['with a NUL in the media path', { mediaPath: '/media/Harbour.mov\0.txt' }, false],
    ['with a relative project path', { projectPath: 'Harbour.prproj' }, false],
    ['with an empty project id', { projectId: '' }, false],
    ['with a numeric item id', { itemId: 42 }, false],
    ['with a name of 4096 UTF-16 units (2048 emoji)', { name: '😀'.repeat(2048) }, true],
    ['with a name of 4097 units', { name: 'a'.repeat(4097) }, false],
    ['without a project name', { projectName: undefined }, false],
  ])('%s: valid %s', (_, fields, valid) => {
    expect(failure(() => validatePremiereSource(withSource(fields)))).toBe(valid ? null : INVALID_SOURCE_TEXT);
  });

  it('is refused when absent', () => {
    expect(failure(() => validatePremiereSource(undefined))).toBe(INVALID_SOURCE_TEXT);
  });
});

describe('a clip request', () => {
  it.each<[string, Record<string, unknown> | null, string | null]>([
    ['as the panel writes it', {}, null],
    ['of protocol 2, everything else wrong too', { protocol: 2, kind: 'story', jobId: 'x', source: null }, UPDATE_REQUIRED_TEXT],
    ['with the protocol as text', { protocol: '1' }, UPDATE_REQUIRED_TEXT],
    ['of another kind', { kind: 'story' }, INVALID_REQUEST_TEXT],
    ['with a 7-character job id', { jobId: 'clip-01' }, INVALID_REQUEST_TEXT],
    ['with an 80-character job id', { jobId: 'c'.repeat(80) }, null],
    ['with an 81-character job id', { jobId: 'c'.repeat(81) }, INVALID_REQUEST_TEXT],
    ['with an underscore in its job id', { jobId: 'clip_0001' }, INVALID_REQUEST_TEXT],
    ['with an empty createdAt', { createdAt: '' }, INVALID_REQUEST_TEXT],
    ['with a broken source', { source: { ...premiereSource(), durationTicks: '0' } }, INVALID_SOURCE_TEXT],
    ['that is absent', null, UPDATE_REQUIRED_TEXT],
  ])('%s', (_, fields, text) => {
    const request = fields === null ? null : { ...premiereRequest(), ...fields };
    expect(failure(() => validatePremiereRequest(request))).toBe(text);
  });
});

describe('a story message', () => {
  const story = () => build([passage(1, 2)]) as unknown as Record<string, unknown>;
  it.each<[string, (story: Record<string, unknown>) => void, string | null]>([
    ['as built', () => {}, null],
    ['of protocol 2', (s) => (s.protocol = 2), UPDATE_REQUIRED_TEXT],
    ['of another kind', (s) => (s.kind = 'Story'), INVALID_STORY_TEXT],
    ['with a job id against the rule', (s) => (s.jobId = 'story_1234'), INVALID_STORY_TEXT],
    ['without a version id', (s) => (s.versionId = ''), INVALID_STORY_TEXT],
    ['with a title of 4097 units', (s) => (s.title = 't'.repeat(4097)), INVALID_STORY_TEXT],
    ['without createdAt', (s) => delete s.createdAt, INVALID_STORY_TEXT],
    ['with a broken source', (s) => (s.source = { ...premiereSource(), mediaPath: 'x.mov' }), INVALID_SOURCE_TEXT],
    ['transcribed from stream 0', (s) => (s.audio = { transcriptionStream: 0, preserveSourceChannels: true }), null],
    ['with no known stream', (s) => (s.audio = { transcriptionStream: null, preserveSourceChannels: true }), null],
    ['transcribed from stream -1', (s) => (s.audio = { transcriptionStream: -1, preserveSourceChannels: true }), INVALID_AUDIO_TEXT],
    ['transcribed from stream 1.5', (s) => (s.audio = { transcriptionStream: 1.5, preserveSourceChannels: true }), INVALID_AUDIO_TEXT],
    ['without a transcription stream', (s) => (s.audio = { preserveSourceChannels: true }), INVALID_AUDIO_TEXT],
    ['not preserving source channels', (s) => (s.audio = { transcriptionStream: 1, preserveSourceChannels: false }), INVALID_AUDIO_TEXT],
    ['without audio', (s) => delete s.audio, INVALID_AUDIO_TEXT],
    ['with no passages', (s) => (s.ranges = []), PASSAGE_COUNT_TEXT],
    ['with ranges that are no list', (s) => (s.ranges = { 0: { name: 'a', startFrame: 0, endFrame: 1 } }), PASSAGE_COUNT_TEXT],
    ['with 500 passages', (s) => (s.ranges = Array.from({ length: 500 }, () => ({ name: 'a', startFrame: 0, endFrame: 1 }))), null],
    ['with 501 passages', (s) => (s.ranges = Array.from({ length: 501 }, () => ({ name: 'a', startFrame: 0, endFrame: 1 }))), PASSAGE_COUNT_TEXT],
    ['with a passage before the recording', (s) => (s.ranges = [{ name: 'a', startFrame: -1, endFrame: 1 }]), PASSAGE_OUTSIDE_TEXT],
    ['with an empty passage', (s) => (s.ranges = [{ name: 'a', startFrame: 5, endFrame: 5 }]), PASSAGE_OUTSIDE_TEXT],
    ['with a fractional frame', (s) => (s.ranges = [{ name: 'a', startFrame: 0, endFrame: 1.5 }]), PASSAGE_OUTSIDE_TEXT],
    ['with a frame past 2^53 − 1', (s) => (s.ranges = [{ name: 'a', startFrame: 2 ** 53, endFrame: 2 ** 53 + 2 }]), PASSAGE_OUTSIDE_TEXT],
    ['ending on the last frame', (s) => (s.ranges = [{ name: 'a', startFrame: 0, endFrame: 1500 }]), null],
    ['ending a frame after the recording', (s) => (s.ranges = [{ name: 'a', startFrame: 0, endFrame: 1501 }]), PASSAGE_OUTSIDE_TEXT],
    ['with an unnamed passage', (s) => (s.ranges = [{ name: '', startFrame: 0, endFrame: 1 }]), PASSAGE_OUTSIDE_TEXT],
  ])('%s', (_, change, text) => {
    const message = story();
    change(message);
    expect(failure(() => validatePremiereStory(message))).toBe(text);
  });

  it('compares the end with the duration in exact ticks beyond 2^53', () => {
    // 9,007,199,254 frames of 10,160,640,000 ticks: a product of 20 digits, where one tick
    // less than the passage's end is lost in floating point.
    const frames = 9007199254n;
    const exact = (frames * BigInt(TICKS_PER_FRAME_25)).toString();
    const ending = (durationTicks: string) => {
      const message = story();
      message.source = premiereSource({ durationTicks });
      message.ranges = [{ name: 'a', startFrame: 0, endFrame: Number(frames) }];
      return failure(() => validatePremiereStory(message));
    };
    expect(ending(exact)).toBeNull();
    expect(ending((BigInt(exact) - 1n).toString())).toBe(PASSAGE_OUTSIDE_TEXT);
  });
});

describe('building a story', () => {
  const frames = (ranges: StoryPassage[], source?: PremiereSource) =>
    build(ranges, source).ranges.map((range) => [range.startFrame, range.endFrame]);
  // 60.02 s at 25 fps: 1500 whole frames and half a frame more.
  const longer = premiereSource({ durationTicks: ticks(60.02) });

  it.each<[string, StoryPassage[], PremiereSource, number[][]]>([
    ['1.0 to 2.0 s at 25 fps', [passage(1, 2)], premiereSource(), [[25, 50]]],
    ['frame edges that floating point misses (0.28 × 25 = 7.000000000000001)', [passage(0.16, 0.28)], premiereSource(), [[4, 7]]],
    // Frames 29.97 and 59.94: each edge on the frame nearest it, as in every output.
    ['1.0 to 2.0 s at 29.97 fps', [passage(1, 2)], premiereSource({ ticksPerFrame: TICKS_PER_FRAME_2997 }), [[30, 60]]],
    ['a passage shorter than half a frame', [passage(1, 1.01)], premiereSource(), [[25, 26]]],
    ['exact 29.97 frame edges (1.001 s is frame 30)', [passage(1.001, 2.002)], premiereSource({ ticksPerFrame: TICKS_PER_FRAME_2997 }), [[30, 60]]],
    ['a start before the recording', [passage(-0.5, 1)], premiereSource(), [[0, 25]]],
    ['an end past the recording, at the last whole frame', [passage(59, 70)], longer, [[1475, 1500]]],
    ['passages out of recording order', [passage(10, 12.5), passage(1, 2)], premiereSource(), [[250, 313], [25, 50]]],
  ])('%s', (_, ranges, source, expected) => {
    expect(frames(ranges, source)).toEqual(expected);
  });

  it.each<[string, StoryPassage[], string]>([
    ['a passage starting on the last whole frame', [passage(1, 2), passage(60, 60.02)], PASSAGE_OUTSIDE_TEXT],
    ['a passage without a name', [passage(1, 2, '')], PASSAGE_OUTSIDE_TEXT],
    ['no passages', [], PASSAGE_COUNT_TEXT],
    ['501 passages', Array.from({ length: 501 }, () => passage(1, 2)), PASSAGE_COUNT_TEXT],
  ])('fails the whole story for %s', (_, ranges, text) => {
    expect(failure(() => build(ranges, longer))).toBe(text);
  });

  it('refuses a broken source before converting anything', () => {
    expect(failure(() => build([passage(1, 2)], { ...premiereSource(), ticksPerFrame: '0' }))).toBe(INVALID_SOURCE_TEXT);
  });

  it('writes the members in message order and carries the source whole, extra members included', () => {
    const source = { ...premiereSource(), panelClip: { bin: 'Selects', colour: 3 } } as PremiereSource;
    const story = build([passage(1, 2)], source, null);
    expect(Object.keys(story)).toEqual(['protocol', 'kind', 'jobId', 'createdAt', 'source', 'versionId', 'title', 'audio', 'ranges']);
    expect(Object.keys(story.source)).toEqual(Object.keys(source));
    expect(story.source).toEqual(source);
    expect(story.source).not.toBe(source);
    expect(story.audio).toEqual({ transcriptionStream: null, preserveSourceChannels: true });
    expect(Object.keys(story.ranges[0]!)).toEqual(['name', 'startFrame', 'endFrame']);
  });
});

describe('the story job id', () => {
  const story = () => build([passage(1, 2), passage(10, 12.5, 'The "turn"')]);

  it('is the SHA-256 of the compact message without jobId and createdAt', async () => {
    expect(storyDigestText(story())).toBe(
      '{"protocol":1,"kind":"story","source":{"projectId":"prj-7f3a","projectPath":"/Users/editor/Premiere/Harbour.prproj",' +
        '"projectName":"Harbour","itemId":"000f4a2c","name":"Harbour talk.final.mov","mediaPath":"/media/Harbour talk.final.mov",' +
        '"durationTicks":"15240960000000","startTicks":"0","ticksPerFrame":"10160640000"},"versionId":"v1",' +
        '"title":"Harbour — Story v1","audio":{"transcriptionStream":1,"preserveSourceChannels":true},' +
        '"ranges":[{"name":"Opening","startFrame":25,"endFrame":50},{"name":"The \\"turn\\"","startFrame":250,"endFrame":313}]}',
    );
    expect(await storyJobId(story())).toBe('story-f5857026e1cf8018ebfea06840330a2de64dba7de06e777227ec3d44a5f8923b');
  });

  it('stays the same at another time and changes with one frame more at an end', async () => {
    const first = await storyJobId(story());
    const later = await storyJobId({ ...story(), createdAt: '2026-12-31T23:59:59.999Z' });
    const longer = build([passage(1, 2.04), passage(10, 12.5, 'The "turn"')]);
    expect(later).toBe(first);
    expect(await storyJobId(longer)).not.toBe(first);
    expect(first).toMatch(/^story-[0-9a-f]{64}$/);
  });
});
