import { describe, expect, it } from 'vitest';
import { randomInteger, seededRandom } from '../model/testSupport/random';
import { add, ceil, div, floor, fromDouble, mul, nearestFrame, rational, sub, SWEEP_RATES, type Rational } from '../model/testSupport/rational';
import type { FinalCutOrigin } from './origin';
import { parseFcpxmlClip } from './readClip';
import { clipDocument, dtdErrors, type ClipParts } from './testSupport';
import { frameDurationForRate, parseFcpTime } from './time';
import { writeFcpxml, type FcpxmlRange, type FcpxmlSettings } from './writeFcpxml';
import { mediaFileUrl } from './xmlText';
import { sourceSeconds } from '../model';

const settings: FcpxmlSettings = {
  sourcePath: '/media/Talk é.mov',
  fps: 25,
  sourceDuration: '60',
  width: 1920,
  height: 1080,
  audioChannels: 2,
};

function importedClip(parts: ClipParts, selectedAudioChannels?: string): FinalCutOrigin {
  const origin = parseFcpxmlClip(clipDocument(parts));
  return selectedAudioChannels === undefined ? origin : { ...origin, selectedAudioChannels };
}

/** The written clips' timing attributes, in document order. */
function clipTimes(text: string): { offset: string; start: string; duration: string }[] {
  const document = new DOMParser().parseFromString(text, 'application/xml');
  return Array.from(document.getElementsByTagName('asset-clip')).map((clip) => ({
    offset: clip.getAttribute('offset')!,
    start: clip.getAttribute('start')!,
    duration: clip.getAttribute('duration')!,
  }));
}

/** One drag-card document per clip, each as Final Cut would hand a single clip back. */
function singleClipDocuments(dragCard: string): string[] {
  const head = dragCard.slice(0, dragCard.indexOf('<asset-clip'));
  return Array.from(dragCard.matchAll(/<asset-clip\b.*?<\/asset-clip>/g), ([clip]) => `${head}${clip}</fcpxml>`);
}

const exact = (text: string): Rational => {
  const match = /^(\d+)(?:\/(\d+))?s$/.exec(text);
  if (!match) throw new Error(`not a whole time: ${text}`);
  return rational(BigInt(match[1]!), BigInt(match[2] ?? '1'));
};
const timeText = (value: Rational) => `${value.n}/${value.d}s`;
const MICRO = rational(1n, 1_000_000n);
const minimum = (a: bigint, b: bigint) => (a < b ? a : b);
const maximum = (a: bigint, b: bigint) => (a > b ? a : b);

interface ExpectedClip {
  first: bigint;
  frames: bigint;
  offset: string;
  start: string;
  duration: string;
}

/** The clips as exact frame arithmetic on the given doubles places them. */
function referenceClips(ranges: readonly FcpxmlRange[], frameDuration: string, startText: string, assetDuration: number, origin?: FinalCutOrigin) {
  const frame = exact(frameDuration);
  const assetStart = exact(startText);
  // The asset's whole frames (a microsecond short of a frame's end holds it): a duration
  // that ends inside a frame does not hold that frame.
  const assetFrames = floor(div(add(fromDouble(assetDuration), MICRO), frame));
  const firstAllowed = origin ? ceil(sub(div(fromDouble(origin.rangeStart), frame), MICRO)) : 0n;
  const endAllowed = origin
    ? minimum(assetFrames, floor(add(div(add(fromDouble(origin.rangeStart), fromDouble(origin.rangeDuration)), frame), MICRO)))
    : assetFrames;
  let offset = 0n;
  const clips: ExpectedClip[] = ranges.map((range) => {
    // Each edge on the frame nearest it, halves upward, and at least one frame.
    const nearestFirst = nearestFrame(div(fromDouble(range.sourceStart), frame));
    const first = maximum(firstAllowed, nearestFirst);
    const end = minimum(endAllowed, maximum(nearestFirst + 1n, nearestFrame(div(fromDouble(range.sourceEnd), frame))));
    const clip = {
      first,
      frames: end - first,
      offset: timeText(mul(rational(offset), frame)),
      start: timeText(add(assetStart, mul(rational(first), frame))),
      duration: timeText(mul(rational(end - first), frame)),
    };
    offset += end - first;
    return clip;
  });
  return { clips, assetFrames, assetStart: timeText(assetStart), assetLength: timeText(mul(rational(assetFrames), frame)), total: timeText(mul(rational(offset), frame)) };
}

describe('writeFcpxml writes', () => {
  it('the drag-card form: resources, then the clips one after another with exact 25 fps times', () => {
    const ranges: FcpxmlRange[] = [
      { name: 'Tom & Ann', notes: '', sourceStart: sourceSeconds(0), sourceEnd: sourceSeconds(0.4) },
      { name: "It's <fine>", notes: 'Keep "this"', sourceStart: sourceSeconds(1), sourceEnd: sourceSeconds(2) },
    ];
    expect(writeFcpxml(ranges, settings, 'Unused', undefined, true)).toBe(
      '<?xml version="1.0" encoding="UTF-8"?><fcpxml version="1.10"><resources>' +
        '<format id="r1" frameDuration="1000/25000s" width="1920" height="1080"/>' +
        '<asset id="r2" name="Talk é.mov" start="0/1s" duration="60/1s" hasVideo="1" hasAudio="1" format="r1" audioSources="1" audioChannels="2">' +
        '<media-rep kind="original-media" src="file:///media/Talk%20%C3%A9.mov"/></asset></resources>' +
        '<asset-clip ref="r2" name="Tom &amp; Ann" offset="0/1s" start="0/1s" duration="2/5s" audioRole="dialogue"></asset-clip>' +
        '<asset-clip ref="r2" name="It&apos;s &lt;fine&gt;" offset="2/5s" start="1/1s" duration="1/1s" audioRole="dialogue">' +
        '<note>Keep &quot;this&quot;</note></asset-clip>' +
        '</fcpxml>',
    );
  });

  it('the library form of an imported 29.97 clip: its format, asset and chosen channels, from a 01:00:00:00 start', () => {
    const origin = importedClip(
      { format: { frameDuration: '1001/30000s' }, asset: { start: '3600s', duration: '108108/30s' }, clip: { start: '4200s', duration: '600s' } },
      '1, 2',
    );
    const frame = 1001 / 30000;
    const ranges: FcpxmlRange[] = [
      { name: 'Opening', notes: 'Wide shot', sourceStart: sourceSeconds(18300 * frame), sourceEnd: sourceSeconds(18330 * frame) },
      // Starts ten seconds before the clip: it is cut to the clip's first whole frame.
      { name: 'Zoë’s "answer"', sourceStart: sourceSeconds(590), sourceEnd: sourceSeconds(601) },
    ];
    const wider = { ...settings, sourcePath: '/Volumes/Media/Harbour interview.mov', width: 1280, height: 720, audioChannels: 6 };
    expect(writeFcpxml(ranges, wider, 'Harbour — Version 1 · Tom & Ann', origin)).toBe(
      '<?xml version="1.0" encoding="UTF-8"?><fcpxml version="1.10"><resources>' +
        '<format id="r1" frameDuration="1001/30000s" width="1920" height="1080" colorSpace="1-1-1 (Rec. 709)"/>' +
        '<asset id="r2" name="Harbour interview A" uid="6A1F0C2E9B7D4E55A0C3F1B2D4E6A8C0" start="3600/1s" duration="18018/5s" hasVideo="1" hasAudio="1" format="r1" audioSources="1" audioChannels="2" audioRate="48000">' +
        '<media-rep kind="original-media" src="file:///Volumes/Media/Harbour%20interview.mov"/></asset></resources>' +
        '<library><event name="Orvane"><project name="Harbour — Version 1 · Tom &amp; Ann">' +
        '<sequence format="r1" duration="59059/30000s" tcStart="0s" tcFormat="NDF"><spine>' +
        '<asset-clip ref="r2" name="Opening" offset="0/1s" start="421061/100s" duration="1001/1000s" audioRole="dialogue">' +
        '<note>Wide shot</note><audio-channel-source srcCh="1, 2" role="dialogue"/></asset-clip>' +
        '<asset-clip ref="r2" name="Zoë’s &quot;answer&quot;" offset="1001/1000s" start="126000983/30000s" duration="29029/30000s" audioRole="dialogue">' +
        '<audio-channel-source srcCh="1, 2" role="dialogue"/></asset-clip>' +
        '</spine></sequence></project></event></library></fcpxml>',
    );
  });

  it.each([
    ['/Volumes/My Disk/Take #2?.mov', 'file:///Volumes/My%20Disk/Take%20%232%3F.mov'],
    ["/m/100% a;b,c&d=e+f$g@h:i!j(k)l*m'n~o.mov", "file:///m/100%25%20a%3Bb%2Cc%26d%3De%2Bf%24g%40h%3Ai!j(k)l*m'n~o.mov"],
    ['/m/Zoë 😀.mov', 'file:///m/Zo%C3%AB%20%F0%9F%98%80.mov'],
  ])('the recording %j as %s', (path, url) => {
    expect(mediaFileUrl(path)).toBe(url);
    const written = writeFcpxml([{ name: 'A', sourceStart: sourceSeconds(0), sourceEnd: sourceSeconds(1) }], { ...settings, sourcePath: path }, 'P', undefined, true);
    expect(written).toContain(`src="${url.replace(/'/g, '&apos;')}"`);
    expect(parseFcpxmlClip(written).path).toBe(path);
  });
});

describe('written versions are valid FCPXML 1.10 that our reader takes back exactly', () => {
  const frame2997 = 1001 / 30000;
  const names = ['Tom & Ann', '<Intro>', 'She said "no"', "It's fine", 'Zoë — 日本語 😀'];
  const many = (count: number, from: number, step: number, length: number): FcpxmlRange[] =>
    Array.from({ length: count }, (_, i) => ({ name: names[i % names.length]!, notes: i % 2 ? `Note ${names[i % names.length]}` : '', sourceStart: sourceSeconds(from + i * step), sourceEnd: sourceSeconds(from + i * step + length) }));

  it.each<{ version: string; fps: number; origin?: FinalCutOrigin; overrides?: Partial<FcpxmlSettings>; ranges: FcpxmlRange[] }>([
    { version: '25 fps, stereo, one range', fps: 25, ranges: [{ name: 'Only', sourceStart: sourceSeconds(3.21), sourceEnd: sourceSeconds(9.87) }] },
    { version: '29.97 fps, mono, many named ranges', fps: 29.97, overrides: { audioChannels: 1 }, ranges: many(7, 1.5, 6.1, 4.3) },
    {
      version: '23.976 clip from a 01:00:00:00 start, six channels, channels 3 and 4 chosen',
      fps: 23.976,
      origin: importedClip(
        {
          format: { frameDuration: '1001/24000s', width: '3840', height: '2160' },
          asset: { start: '86486400/24000s', duration: '86486400/24000s', audioChannels: '6', audioSources: '3' },
          clip: { start: '90090000/24000s', duration: '600s' },
        },
        '3, 4',
      ),
      ranges: many(5, 160, 97, 20),
    },
    {
      version: '25 fps clip from 600 s with ranges over both its edges, channels 1 and 2 chosen',
      fps: 25,
      origin: importedClip({}, '1, 2'),
      ranges: [
        { name: 'Over the start', sourceStart: sourceSeconds(590), sourceEnd: sourceSeconds(612.5) },
        // Both edges on half frames (25000.5 and 25274.5): each goes to the later frame.
        { name: 'Inside', notes: 'Close-up & "tight"', sourceStart: sourceSeconds(1000.02), sourceEnd: sourceSeconds(1010.98) },
        { name: 'Over the end', sourceStart: sourceSeconds(1795), sourceEnd: sourceSeconds(1830) },
      ],
    },
    { version: '59.94 fps over ten hours, mono', fps: 59.94, overrides: { sourceDuration: '36000', audioChannels: 1 }, ranges: many(4, 35000, 222.2, 7.7) },
    { version: '30000/1001 fps, frame-exact ranges', fps: 30000 / 1001, ranges: [18300, 40000].map((k, i) => ({ name: names[i]!, sourceStart: sourceSeconds(k * frame2997), sourceEnd: sourceSeconds((k + 90) * frame2997) })) },
  ])('$version', ({ fps, origin, overrides, ranges }) => {
    const versionSettings = { ...settings, fps, sourceDuration: '3000', ...overrides };
    const dragCard = writeFcpxml(ranges, versionSettings, 'Harbour — Version 2 · <Best> & "final"', origin, true);
    const library = writeFcpxml(ranges, versionSettings, 'Harbour — Version 2 · <Best> & "final"', origin);
    expect(dtdErrors(dragCard)).toBe('');
    expect(dtdErrors(library)).toBe('');

    const frameDuration = origin?.frameDuration ?? frameDurationForRate(fps);
    const frameLength = parseFcpTime(frameDuration);
    const expected = referenceClips(ranges, frameDuration, origin?.assetStartTime ?? '0s', origin?.assetDuration ?? Number(versionSettings.sourceDuration), origin);
    expect(clipTimes(dragCard)).toEqual(expected.clips.map(({ offset, start, duration }) => ({ offset, start, duration })));
    expect(clipTimes(library)).toEqual(clipTimes(dragCard));
    expect(library).toContain(`<sequence format="r1" duration="${expected.total}"`);

    // Each clip dropped back on the window reads as the same frames of the recording.
    const readBack = singleClipDocuments(dragCard).map(parseFcpxmlClip);
    expect(readBack).toHaveLength(ranges.length);
    readBack.forEach((clip, i) => {
      const { first, frames } = expected.clips[i]!;
      expect(clip.path).toBe(versionSettings.sourcePath);
      expect(clip.name).toBe(ranges[i]!.name);
      expect(clip.frameDuration).toBe(frameDuration);
      expect(Math.abs(clip.rangeStart / frameLength - Number(first))).toBeLessThan(1e-6);
      expect(Math.abs(clip.rangeDuration / frameLength - Number(frames))).toBeLessThan(1e-6);
      if (origin?.selectedAudioChannels) expect(clip.xml).toContain(`srcCh="${origin.selectedAudioChannels}"`);
    });
  });
});

describe('writeFcpxml time values are exact', () => {
  const rates = [
    ...SWEEP_RATES,
    { fps: 24000 / 1001, label: '24000/1001' },
    { fps: 60000 / 1001, label: '60000/1001' },
  ];

  // A day-long recording whose timecode starts at 01:00:00:00, cut in forty places.
  it.each(rates.map(({ fps, label }) => ({ fps, label })))('at $label fps over 24 hours', ({ fps }) => {
    const frameDuration = frameDurationForRate(fps);
    const frame = exact(frameDuration);
    const frameLength = parseFcpTime(frameDuration);
    const assetStartTime = timeText(mul(rational(BigInt(Math.round(fps)) * 3600n), frame));
    const day = 86_400;
    const origin: FinalCutOrigin = {
      ...importedClip({}),
      frameDuration,
      assetStartTime,
      assetStart: parseFcpTime(assetStartTime),
      assetDuration: day,
      rangeStart: 0,
      rangeDuration: day,
    };
    const random = seededRandom(Math.round(fps * 1000));
    const ranges: FcpxmlRange[] = Array.from({ length: 40 }, (_, i) => {
      if (i % 2 === 0) {
        const firstFrame = randomInteger(random, 0, Math.floor(day / frameLength) - 2000);
        return { name: `On frames ${i}`, sourceStart: sourceSeconds(firstFrame * frameLength), sourceEnd: sourceSeconds((firstFrame + randomInteger(random, 1, 1900)) * frameLength) };
      }
      const sourceStart = sourceSeconds(random() * (day - 60));
      return { name: `Between frames ${i}`, sourceStart, sourceEnd: sourceSeconds(sourceStart + 0.05 + random() * 59) };
    });

    const written = writeFcpxml(ranges, settings, 'Day', origin, true);
    const expected = referenceClips(ranges, frameDuration, assetStartTime, day, origin);
    expect(written).toContain(`start="${expected.assetStart}" duration="${expected.assetLength}"`);
    expect(clipTimes(written)).toEqual(expected.clips.map(({ offset, start, duration }) => ({ offset, start, duration })));
  });
});

describe('writeFcpxml refuses', () => {
  const range = (sourceStart: number, sourceEnd: number): FcpxmlRange => ({ name: 'A', sourceStart: sourceSeconds(sourceStart), sourceEnd: sourceSeconds(sourceEnd) });
  const one = [range(1, 2)];
  const clip = importedClip({});

  it.each<[string, FcpxmlRange[], Partial<FcpxmlSettings>, Partial<FinalCutOrigin> | undefined, string]>([
    ['no linked recording', one, { sourcePath: '' }, undefined, 'Link a recording and create a story first.'],
    ['a version without ranges', [], {}, undefined, 'Link a recording and create a story first.'],
    ['a frame rate of 0 without a clip', one, { fps: 0 }, undefined, 'Choose a valid frame rate.'],
    ['a frame duration that is no time', one, {}, { frameDuration: '1/25 s' }, 'Invalid Final Cut time value.'],
    ['a decimal frame duration', one, {}, { frameDuration: '0.04s' }, 'Unsupported frame duration.'],
    ['a decimal start timecode', one, {}, { assetStartTime: '3600.5s' }, 'Unsupported source timecode representation.'],
    ['a recording of unknown length', one, { sourceDuration: '' }, undefined, 'The recording duration is unavailable.'],
    ['a recording length that is no number', one, { sourceDuration: 'about an hour' }, undefined, 'The recording duration is unavailable.'],
    ['a recording shorter than a frame', one, { sourceDuration: '0.01' }, undefined, 'The recording duration is unavailable.'],
    ['a frame of no length', one, {}, { frameDuration: '0/1s' }, 'The recording duration is unavailable.'],
    ['a passage wholly before the clip', [range(100, 200)], {}, {}, 'A passage falls outside the imported clip range.'],
    ['a passage starting at the clip\'s end', [range(1800, 1810)], {}, {}, 'A passage falls outside the imported clip range.'],
    ['one bad passage among good ones', [range(700, 710), range(1900, 1910)], {}, {}, 'A passage falls outside the imported clip range.'],
    ['a passage past the recording without a clip', [range(60, 61)], {}, undefined, 'A passage falls outside the imported clip range.'],
    ['a recording too long for a 64-bit numerator', one, { sourceDuration: '1e19', fps: 1 }, undefined, 'Frame time exceeds the Final Cut representation.'],
    ['a frame denominator above 32 bits', [range(3 / 2 ** 32, 1)], {}, { frameDuration: '1/4294967296s', assetDuration: 2, rangeStart: 0, rangeDuration: 2 }, 'Frame time exceeds the Final Cut representation.'],
  ])('%s', (_, ranges, settingsChange, originChange, message) => {
    const origin = originChange === undefined ? undefined : { ...clip, ...originChange };
    expect(() => writeFcpxml(ranges, { ...settings, ...settingsChange }, 'P', origin)).toThrow(new Error(message));
  });

  it('nothing at the largest numerator and denominator Final Cut stores', () => {
    const largest = 2n ** 63n - 1n;
    const tall = { ...clip, frameDuration: `${largest}/1s`, assetStartTime: '0s', assetDuration: Number(largest), rangeStart: 0, rangeDuration: Number(largest) };
    expect(clipTimes(writeFcpxml([range(0, Number(largest))], settings, 'P', tall, true))).toEqual([{ offset: '0/1s', start: '0/1s', duration: `${largest}/1s` }]);
    expect(() => writeFcpxml([range(0, Number(largest))], settings, 'P', { ...tall, frameDuration: `${largest + 1n}/1s` }, true)).toThrow(
      new Error('Frame time exceeds the Final Cut representation.'),
    );

    const fine = { ...clip, frameDuration: '1/4294967295s', assetStartTime: '0s', assetDuration: 2, rangeStart: 0, rangeDuration: 2 };
    expect(clipTimes(writeFcpxml([range(2 / 4294967295, 1)], settings, 'P', fine, true))[0]).toEqual({
      offset: '0/1s',
      start: '2/4294967295s',
      duration: '4294967293/4294967295s',
    });
  });
});
