import { describe, expect, it } from 'vitest';
import { LARGEST_CLIP_TEXT, parseFcpxmlClip } from './readClip';
import { clipDocument, dtdErrors, type ClipParts } from './testSupport';

const ORIGIN_MEMBERS = [
  'xml', 'name', 'path', 'assetId', 'uid', 'frameDuration', 'assetStart', 'assetDuration', 'rangeStart', 'rangeDuration',
  'width', 'height', 'colorSpace', 'audioChannels', 'audioRate', 'audioSources', 'assetStartTime',
];

describe('parseFcpxmlClip reads a browser clip', () => {
  it('gives every member of the clip in the stored order, without the document type declaration', () => {
    const text = clipDocument();
    const origin = parseFcpxmlClip(text);
    expect(origin).toEqual({
      xml: text.replace('<!DOCTYPE fcpxml>', ''),
      name: 'Harbour interview A',
      path: '/Volumes/Media/Harbour interview.mov',
      assetId: 'r2',
      uid: '6A1F0C2E9B7D4E55A0C3F1B2D4E6A8C0',
      frameDuration: '100/2500s',
      assetStart: 0,
      assetDuration: 3600,
      rangeStart: 600,
      rangeDuration: 1200,
      width: 1920,
      height: 1080,
      colorSpace: '1-1-1 (Rec. 709)',
      audioChannels: 2,
      audioRate: '48000',
      audioSources: 1,
      assetStartTime: '0s',
    });
    expect(Object.keys(origin)).toEqual(ORIGIN_MEMBERS);
    expect(origin.xml).not.toMatch(/DOCTYPE/i);
  });

  it('leaves out the optional members the clip does not carry and falls back for the rest', () => {
    const origin = parseFcpxmlClip(
      clipDocument({
        head: '',
        format: { colorSpace: null },
        asset: { uid: null, audioRate: null, audioSources: null, start: null },
        clip: { name: null, start: null, duration: null },
      }),
    );
    expect(Object.keys(origin)).toEqual(ORIGIN_MEMBERS.filter((name) => !['uid', 'colorSpace', 'audioRate'].includes(name)));
    expect(origin).toMatchObject({ name: 'Harbour interview', audioSources: 1, assetStartTime: '0s', rangeStart: 0, rangeDuration: 3600 });
    expect(parseFcpxmlClip(clipDocument({ asset: { name: '' }, clip: { name: null } })).name).toBe('Interview');
  });

  // A start timecode moves the asset and the clip alike; the range stays seconds into the file.
  it.each<{ rate: string; parts: ClipParts; expected: object }>([
    { rate: '25', parts: {}, expected: { frameDuration: '100/2500s', assetStart: 0, rangeStart: 600, rangeDuration: 1200 } },
    {
      rate: '25 from 01:00:00:00',
      parts: { asset: { start: '3600s' }, clip: { start: '4200s' } },
      expected: { assetStart: 3600, assetStartTime: '3600s', rangeStart: 600, rangeDuration: 1200 },
    },
    {
      rate: '29.97',
      parts: { format: { frameDuration: '1001/30000s' }, asset: { duration: '108108/30s' }, clip: { start: '18018/30s', duration: '36036/30s' } },
      expected: { frameDuration: '1001/30000s', assetStart: 0, assetDuration: 3603.6, rangeStart: 600.6, rangeDuration: 1201.2 },
    },
    {
      rate: '29.97 from 01:00:00;00',
      parts: {
        format: { frameDuration: '1001/30000s' },
        asset: { start: '108108/30s', duration: '108108/30s' },
        clip: { start: '126126/30s', duration: '36036/30s', tcFormat: 'DF' },
      },
      expected: { assetStart: 3603.6, assetStartTime: '108108/30s', rangeStart: expect.closeTo(600.6, 9), rangeDuration: 1201.2 },
    },
    {
      rate: '23.976',
      parts: { format: { frameDuration: '1001/24000s' }, asset: { duration: '86486400/24000s' }, clip: { start: '0s', duration: '720720/24000s' } },
      expected: { frameDuration: '1001/24000s', assetDuration: 3603.6, rangeStart: 0, rangeDuration: 30.03 },
    },
    {
      rate: '23.976 from 3600.0s, in decimal seconds',
      parts: { format: { frameDuration: '1001/24000s' }, asset: { start: '3600.0s', duration: '86486400/24000s' }, clip: { start: '3700.1s', duration: '30.03s' } },
      expected: { assetStart: 3600, assetStartTime: '3600.0s', rangeStart: expect.closeTo(100.1, 9), rangeDuration: 30.03 },
    },
  ])('at $rate', ({ parts, expected }) => {
    const text = clipDocument(parts);
    expect(dtdErrors(text)).toBe('');
    expect(parseFcpxmlClip(text)).toMatchObject(expected);
  });

  it.each<[string, ClipParts]>([
    ['a marker, a keyword, a rating, a note, metadata and plain audio channels', {
      clipContent:
        '<note>Good light</note><marker start="900s" value="Laugh"/><keyword value="Harbour"/><rating value="favorite"/>' +
        '<audio-channel-source srcCh="1, 2" role="dialogue" enabled="1"/><metadata><md key="com.apple.proapps.studio.reel" value="A"/></metadata>',
    }],
    ['comments and white space between the clip\'s children', { clipContent: '\n  <!-- picked -->\n  <keyword value="A"/>\n' }],
    ['an original and a proxy representation', {
      mediaReps: '<media-rep kind="proxy-media" src="file:///Proxies/a.mov"/><media-rep kind="original-media" src="file:///Volumes/Media/Harbour%20interview.mov"/>',
    }],
    ['a localhost file address', { mediaReps: '<media-rep kind="original-media" src="file://localhost/Volumes/Media/Harbour%20interview.mov"/>' }],
    ['srcEnable "all" and a progressive format', { clip: { srcEnable: 'all' }, format: { fieldOrder: 'progressive' } }],
    ['a clip covering the whole asset exactly', { clip: { start: '0s', duration: '3600s' } }],
  ])('accepts %s', (_, parts) => {
    const origin = parseFcpxmlClip(clipDocument(parts));
    expect(origin.path).toBe('/Volumes/Media/Harbour interview.mov');
  });
});

describe('parseFcpxmlClip refuses what it cannot hand off, with the first failing check', () => {
  const declaration = 'Unsupported XML declaration or oversized Final Cut data.';
  const version = 'This version supports Final Cut XML 1.10. Export XML 1.10 from Final Cut and choose that file.';
  const compound =
    'Drag one ordinary, unretimed interview clip from the Final Cut browser. Synced, multicam, compound clips and projects are not supported yet.';
  const oneClip = 'Drag exactly one interview clip from the Final Cut browser.';
  const processing = 'Audio processing or disabled components are not supported. Use the original recording.';
  const components = 'Use a source clip with its original audio and video enabled.';
  const oneAsset = 'Choose one video clip backed by one original recording.';
  const original = 'Original media is required. Proxy-only clips are not supported yet.';
  const local = 'The original recording must be on a local or mounted drive.';
  const outside = 'The clip range falls outside the original recording.';
  const channels = 'The source needs valid video dimensions and 1–32 audio channels.';
  const rep = (src: string) => `<media-rep kind="original-media" src="${src}"/>`;

  it.each<[string, ClipParts, string]>([
    ['a second fcpxml document type', { head: '<!DOCTYPE fcpxml>\n<!DOCTYPE fcpxml>' }, declaration],
    ['a document type with an internal subset', { head: '<!DOCTYPE fcpxml [<!ENTITY who "Ada">]>' }, declaration],
    ['an entity declaration anywhere', { clipContent: '<!-- <!entity -->' }, declaration],
    ['a tag left open', { clipContent: '<keyword value="A">' }, 'Malformed Final Cut XML.'],
    ['an undefined entity', { clip: { name: '&who;' } }, 'Malformed Final Cut XML.'],
    ['version 1.11', { version: '1.11' }, version],
    ['version 1.9', { version: '1.9' }, version],
    ['a project', { moreInEvent: '<project name="Cut"><sequence format="r1"><spine/></sequence></project>' }, compound],
    ['a sync-clip', { moreInEvent: '<sync-clip name="Synced"/>' }, compound],
    ['a retimed clip (timeMap inside it)', { clipContent: '<timeMap><timept time="0s" value="0s"/></timeMap>' }, compound],
    ['two clips', { moreInEvent: '<asset-clip ref="r2" duration="10s"/>' }, oneClip],
    ['an adjusted clip', { clipContent: '<adjust-volume amount="-6dB"/>' }, 'This clip contains unsupported adjust-volume settings. Use an unmodified source clip.'],
    ['a rate-conformed clip', { clipContent: '<conform-rate srcFrameRate="25"/>' }, 'This clip contains unsupported conform-rate settings. Use an unmodified source clip.'],
    ['audio channels with an effect', { clipContent: '<audio-channel-source srcCh="1"><adjust-volume amount="-3dB"/></audio-channel-source>' }, processing],
    ['disabled audio channels', { clipContent: '<audio-channel-source srcCh="1" enabled="0"/>' }, processing],
    ['inactive audio channels', { clipContent: '<audio-channel-source srcCh="2" active="0"/>' }, processing],
    ['a detached audio start', { clip: { audioStart: '600s' } }, components],
    ['a detached audio duration, even an empty one', { clip: { audioDuration: '' } }, components],
    ['a disabled clip', { clip: { enabled: '0' } }, components],
    ['video only', { clip: { srcEnable: 'video' } }, components],
    ['two assets', { moreResources: `<asset id="r3" hasVideo="1">${rep('file:///b.mov')}</asset>` }, oneAsset],
    ['a clip of another asset', { clip: { ref: 'r3' } }, oneAsset],
    ['an audio-only asset', { asset: { hasVideo: '0' } }, oneAsset],
    ['only a proxy', { mediaReps: '<media-rep kind="proxy-media" src="file:///Proxies/a.mov"/>' }, original],
    ['two originals', { mediaReps: rep('file:///a.mov') + rep('file:///b.mov') }, original],
    ['a web address', { mediaReps: rep('https://example.com/a.mov') }, local],
    ['a file on another host', { mediaReps: rep('file://nas/Media/a.mov') }, local],
    ['no address', { mediaReps: '<media-rep kind="original-media"/>' }, 'The original recording’s location is missing or not a valid address.'],
    ['a relative address', { mediaReps: rep('Media/a.mov') }, 'The original recording’s location is missing or not a valid address.'],
    ['an asset whose format is missing', { asset: { format: 'r9' } }, 'The clip has no source video format.'],
    ['an interlaced format', { format: { fieldOrder: 'upper first' } }, 'Interlaced recordings are not supported by this handoff yet.'],
    ['a format without a frame duration', { format: { frameDuration: null } }, 'Invalid Final Cut time value.'],
    ['a signed frame duration', { format: { frameDuration: '-1/25s' } }, 'Invalid Final Cut time value.'],
    ['a zero frame duration', { format: { frameDuration: '0/25s' } }, 'Invalid frame duration.'],
    ['a clip start with a space', { clip: { start: '600 s' } }, 'Invalid Final Cut time value.'],
    ['a clip before the asset', { asset: { start: '3600s' }, clip: { start: '3599.99s' } }, outside],
    ['an empty clip', { clip: { duration: '0s' } }, outside],
    ['a clip ending 1 ms past the asset', { clip: { start: '600s', duration: '3000001/1000s' } }, outside],
    ['no audio sources', { asset: { audioSources: '0' } }, 'Unsupported audio source configuration.'],
    ['33 audio sources', { asset: { audioSources: '33' } }, 'Unsupported audio source configuration.'],
    ['fractional audio sources', { asset: { audioSources: '1.5' } }, 'Unsupported audio source configuration.'],
    ['a zero width', { format: { width: '0' } }, channels],
    ['no height', { format: { height: null } }, channels],
    ['no audio channels', { asset: { audioChannels: null } }, channels],
    ['33 audio channels', { asset: { audioChannels: '33' } }, channels],
    ['no audio', { asset: { hasAudio: '0' } }, channels],
    ['a path escape that is not UTF-8', { mediaReps: rep('file:///Media/%FF.mov') }, 'That path is not valid.'],
    ['a NUL in the path', { mediaReps: rep('file:///Media/a%00.mov') }, 'That path is not valid.'],
  ])('%s', (_, parts, message) => {
    expect(() => parseFcpxmlClip(clipDocument(parts))).toThrow(new Error(message));
  });

  it('refuses a document whose root is not fcpxml, and text that is no document', () => {
    expect(() => parseFcpxmlClip('<?xml version="1.0"?><xmeml version="1.10"/>')).toThrow(new Error(version));
    expect(() => parseFcpxmlClip('')).toThrow(new Error('Malformed Final Cut XML.'));
    expect(() => parseFcpxmlClip('{"clip": 1}')).toThrow(new Error('Malformed Final Cut XML.'));
  });

  // Parsing 8 MiB takes seconds on a loaded machine, hence the longer time allowed.
  it('counts the size limit in UTF-16 units after the leading declaration is removed', () => {
    const text = clipDocument();
    const doctype = '<!DOCTYPE fcpxml>';
    // "é" is one unit and "😀" two; the padding sits in a comment at the end.
    const padded = (units: number) => {
      const room = units - (text.length - doctype.length) - '<!---->'.length;
      const filler = '😀'.repeat(Math.floor(room / 2)) + 'é'.repeat(room % 2);
      return `${text}<!--${filler}-->`;
    };
    expect(parseFcpxmlClip(padded(LARGEST_CLIP_TEXT)).xml).toHaveLength(LARGEST_CLIP_TEXT);
    expect(() => parseFcpxmlClip(padded(LARGEST_CLIP_TEXT + 1))).toThrow(new Error(declaration));
  }, 60_000);

  // Each document carries the faults of its check and of every later one; removing them
  // from the front must walk through the messages in the order the checks run.
  it('reports the first failing check when a clip has many faults', () => {
    const faults: [ClipParts, string][] = [
      [{ head: '<!DOCTYPE fcpxml>\n<!DOCTYPE fcpxml>' }, declaration],
      [{ clipContent: '<open>' }, 'Malformed Final Cut XML.'],
      [{ version: '1.9' }, version],
      [{ moreInEvent: '<project name="Cut"><sequence format="r1"><spine/></sequence></project>' }, compound],
      [{ moreInEvent: '<asset-clip ref="r2" duration="10s"/>' }, oneClip],
      [{ clipContent: '<adjust-volume amount="-6dB"/>' }, 'This clip contains unsupported adjust-volume settings. Use an unmodified source clip.'],
      [{ clipContent: '<audio-channel-source srcCh="1" enabled="0"/>' }, processing],
      [{ clip: { srcEnable: 'video' } }, components],
      [{ asset: { hasVideo: '0' } }, oneAsset],
      [{ mediaReps: rep('file:///a.mov') }, original],
      [{ mediaReps: rep('https://example.com/a.mov') }, local],
      [{ asset: { format: 'r9' } }, 'The clip has no source video format.'],
      [{ format: { fieldOrder: 'upper first' } }, 'Interlaced recordings are not supported by this handoff yet.'],
      [{ format: { frameDuration: '0s' } }, 'Invalid frame duration.'],
      [{ clip: { duration: '0s' } }, outside],
      [{ asset: { audioSources: '0' } }, 'Unsupported audio source configuration.'],
      [{ asset: { hasAudio: '0' } }, channels],
    ];
    const combined = (from: number): ClipParts => {
      const parts: ClipParts = {};
      for (const [fault] of faults.slice(from)) {
        for (const [key, value] of Object.entries(fault) as [keyof ClipParts, ClipParts[keyof ClipParts]][]) {
          const earlier = parts[key];
          if (typeof value === 'string') (parts as Record<string, unknown>)[key] = (typeof earlier === 'string' ? earlier : '') + value;
          else (parts as Record<string, unknown>)[key] = { ...(earlier as object | undefined), ...value };
        }
      }
      return parts;
    };
    const messages = faults.map((_, from) => {
      try {
        parseFcpxmlClip(clipDocument(combined(from)));
        return 'accepted';
      } catch (error) {
        return (error as Error).message;
      }
    });
    expect(messages).toEqual(faults.map(([, message]) => message));
  });
});
