import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import { escapeXml, sourceFileUrl, writeFcp7Xml, type Fcp7Range, type Fcp7Settings } from './fcp7Xml';
import { snapSourceRanges } from './sourceRanges';
import { makeCut } from './testSupport/fixtures';
import { randomInteger, seededRandom } from './testSupport/random';
import { SWEEP_RATES } from './testSupport/rational';
import { XmlFile } from './testSupport/xmllint';
import { sourceSeconds } from './types';

const settings: Fcp7Settings = {
  fps: 25,
  sourceStartTimecode: '00:00:00:00',
  sourceDuration: '',
  width: 1920,
  height: 1080,
  sourcePath: '/media/talk.mov',
  audioChannels: 2,
};

const range = (name: string, sourceStart: number, sourceEnd: number): Fcp7Range => ({ name, sourceStart: sourceSeconds(sourceStart), sourceEnd: sourceSeconds(sourceEnd) });

describe('escapeXml', () => {
  it.each([
    ['Tom & "Jerry" <3 it\'s', 'Tom &amp; &quot;Jerry&quot; &lt;3 it&apos;s'],
    ['&amp;', '&amp;amp;'],
    ['plain é — 日本 😀', 'plain é — 日本 😀'],
    ['bell\u0007 nul\u0000 esc\u001b', 'bell\uFFFD nul\uFFFD esc\uFFFD'],
    ['tab\tline\nreturn\r', 'tab\tline\nreturn\r'],
    ['lone \uD800 surrogate \uFFFF', 'lone \uFFFD surrogate \uFFFD'],
  ])('%j is written %j', (text, escaped) => {
    expect(escapeXml(text)).toBe(escaped);
  });

  it('keeps a document readable whatever the passage name holds', () => {
    const name = 'A\u0001B & <C> "D" \uDC00';
    const file = new XmlFile(writeFcp7Xml([range(name, 1, 2)], settings));
    expect(file.wellFormedErrors()).toBe('');
    expect(file.value('//clipitem[@id="video-1"]/name')).toBe('A\uFFFDB & <C> "D" \uFFFD');
  });
});

describe('sourceFileUrl', () => {
  it.each([
    ['', 'file://localhost/velquist-source-placeholder.mov'],
    [undefined, 'file://localhost/velquist-source-placeholder.mov'],
    ['/Volumes/My Disk/Talk é.mov', 'file://localhost/Volumes/My%20Disk/Talk%20%C3%A9.mov'],
    ['/media/Take #2?.mov', 'file://localhost/media/Take%20%232%3F.mov'],
    ['/media/100% a;b,c&d=e+f$g@h:i!j(k)l*m\'n.mov', 'file://localhost/media/100%25%20a%3Bb%2Cc%26d%3De%2Bf%24g%40h%3Ai%21j%28k%29l%2Am%27n.mov'],
    ['/media/A-Z_a~z.0-9.mov', 'file://localhost/media/A-Z_a~z.0-9.mov'],
    ['/media/😀.mov', 'file://localhost/media/%F0%9F%98%80.mov'],
  ])('%j is %s', (path, url) => {
    expect(sourceFileUrl(path)).toBe(url);
  });
});

// Each XPath question starts xmllint, so a busy machine stretches these tests far past the
// default time limit without anything being wrong.
describe('writeFcp7Xml', { timeout: 30_000 }, () => {
  it('writes the whole document on one line in the element order editors read', () => {
    const rate = '<rate><timebase>25</timebase><ntsc>FALSE</ntsc></rate>';
    const video =
      '<samplecharacteristics><width>1280</width><height>720</height><anamorphic>FALSE</anamorphic>' +
      `<pixelaspectratio>Square</pixelaspectratio><fielddominance>none</fielddominance>${rate}</samplecharacteristics>`;
    const audio = '<samplecharacteristics><depth>16</depth><samplerate>48000</samplerate></samplecharacteristics>';
    const timecode = `<timecode>${rate}<string>00:00:00:00</string><displayformat>NDF</displayformat></timecode>`;
    const file =
      '<file id="file-1"><name>a &amp; b.mov</name><pathurl>file://localhost/m/a%20%26%20b.mov</pathurl>' +
      `<duration>250</duration>${rate}${timecode}<media><video>${video}</video><audio>${audio}<channelcount>1</channelcount></audio></media></file>`;
    const videoClip =
      `<clipitem id="video-1"><name>Intro</name><duration>250</duration>${rate}<start>0</start><end>25</end><in>25</in><out>50</out>` +
      `${file}<sourcetrack><mediatype>video</mediatype></sourcetrack>` +
      '<link><linkclipref>audio-1-0</linkclipref><mediatype>audio</mediatype><trackindex>1</trackindex><clipindex>1</clipindex></link></clipitem>';
    const audioClip =
      `<clipitem id="audio-1-0"><name>Intro \u2014 Audio 1</name><duration>250</duration>${rate}<start>0</start><end>25</end><in>25</in><out>50</out>` +
      '<file id="file-1"/><sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex></sourcetrack>' +
      '<link><linkclipref>video-1</linkclipref><mediatype>video</mediatype><trackindex>1</trackindex><clipindex>1</clipindex></link></clipitem>';
    const expected =
      '<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE xmeml><xmeml version="5"><sequence id="sequence-1">' +
      `<name>AI Rough Cut</name><duration>25</duration>${rate}${timecode}<media>` +
      `<video><format>${video}</format><track>${videoClip}</track></video>` +
      `<audio><format>${audio}</format><track>${audioClip}</track></audio>` +
      '</media></sequence></xmeml>';
    const written = writeFcp7Xml([range('Intro', 1, 2)], {
      ...settings,
      width: 1280,
      height: 720,
      sourceDuration: '10',
      sourcePath: '/m/a & b.mov',
      audioChannels: 1,
    });
    expect(written).toBe(expected);
  });

  it.each<[number, string, string, string, string]>([
    [25, '00:00:00;00', '25', 'FALSE', 'NDF'],
    [30000 / 1001, '00:00:00;00', '30', 'TRUE', 'DF'],
    [30000 / 1001, '00:00:00:00', '30', 'TRUE', 'NDF'],
    [29.97, '01:00:00;00', '30', 'TRUE', 'DF'],
    [23.976, '00:00:00:00', '24', 'TRUE', 'NDF'],
    [24000 / 1001, '00:00:00;00', '24', 'TRUE', 'DF'],
    [59.94, '00:00:00;00', '60', 'TRUE', 'DF'],
    [30, '00:00:00;00', '30', 'FALSE', 'NDF'],
    [24, '00:00:00:00', '24', 'FALSE', 'NDF'],
    [0, '00:00:00:00', '25', 'FALSE', 'NDF'],
  ])('at %d with start %s: timebase %s, ntsc %s, %s', (fps, timecode, timebase, ntsc, display) => {
    const file = new XmlFile(writeFcp7Xml([range('a', 1, 2)], { ...settings, fps, sourceStartTimecode: timecode }));
    expect(file.value('/xmeml/sequence/rate/timebase')).toBe(timebase);
    expect(file.value('/xmeml/sequence/rate/ntsc')).toBe(ntsc);
    expect(file.value('/xmeml/sequence/timecode/displayformat')).toBe(display);
    expect(file.value('//file[@id="file-1"]/timecode/string')).toBe(timecode);
    expect(file.number('count(//rate[timebase!=' + timebase + ' or ntsc!="' + ntsc + '"])')).toBe(0);
  });

  it('lays two ranges end to end with one audio clip per channel', () => {
    const file = new XmlFile(writeFcp7Xml([range('One', 10, 12), range('Two', 20, 21)], settings));
    expect(file.wellFormedErrors()).toBe('');
    expect(file.value('/xmeml/sequence/duration')).toBe('75');
    for (const [id, track, values] of [
      ['video-1', '//video/track[1]', [0, 50, 250, 300]],
      ['video-2', '//video/track[1]', [50, 75, 500, 525]],
      ['audio-1-0', '//audio/track[1]', [0, 50, 250, 300]],
      ['audio-1-1', '//audio/track[2]', [0, 50, 250, 300]],
      ['audio-2-1', '//audio/track[2]', [50, 75, 500, 525]],
    ] as const) {
      const clip = `${track}/clipitem[@id="${id}"]`;
      expect([`${clip}/start`, `${clip}/end`, `${clip}/in`, `${clip}/out`].map((path) => Number(file.value(path)))).toEqual(values);
    }
    expect(file.value('//clipitem[@id="audio-2-1"]/name')).toBe('Two \u2014 Audio 2');
    expect(file.value('//clipitem[@id="audio-2-1"]/sourcetrack/trackindex')).toBe('2');
    expect(file.value('//clipitem[@id="video-2"]/link[2]/linkclipref')).toBe('audio-2-1');
    expect(file.value('//clipitem[@id="audio-2-0"]/link/linkclipref')).toBe('video-2');
    expect(file.number('count(//file[pathurl])')).toBe(1);
    expect(file.number('count(//clipitem[@id="video-1"]/file/pathurl)')).toBe(1);
  });

  it.each<[string, Fcp7Range[], Fcp7Settings, number, [number, number][]]>([
    ['a recording of 100 s', [range('a', 1, 2)], { sourceDuration: '100' }, 2500, [[25, 50]]],
    ['no duration: the largest range end', [range('a', 1, 2), range('b', 30, 40.5)], { sourceDuration: '' }, 1013, [[25, 50], [750, 1013]]],
    ['no duration and short ranges: at least one second', [range('a', 0.1, 0.5)], { sourceDuration: 'x' }, 25, [[3, 13]]],
    ['a range shorter than half a frame gets one frame', [range('a', 1, 1.01)], { sourceDuration: '10' }, 250, [[25, 26]]],
    ['the file\'s last frame stops a short range', [range('a', 9.99, 10)], { sourceDuration: '10' }, 250, [[249, 250]]],
    ['a range past the file is cut at its end', [range('a', 9, 12)], { sourceDuration: '10' }, 250, [[225, 250]]],
    ['a duration that ends inside a frame does not hold it', [range('a', 9, 12)], { sourceDuration: '10.03' }, 250, [[225, 250]]],
    ['the frames the ranges counted stand for the recording', [range('a', 9, 12)], { sourceDuration: '12', sourceFrames: 240 }, 240, [[225, 240]]],
  ])('file length for %s', (_, ranges, overrides, fileFrames, clips) => {
    const file = new XmlFile(writeFcp7Xml(ranges, { ...settings, ...overrides }));
    expect(file.wellFormedErrors()).toBe('');
    expect(file.value('//file[@id="file-1"]/duration')).toBe(String(fileFrames));
    expect(file.numbers('//video/track/clipitem/duration/text()')).toEqual(ranges.map(() => fileFrames));
    const ins = file.numbers('//video/track/clipitem/in/text()');
    const outs = file.numbers('//video/track/clipitem/out/text()');
    expect(ins.map((value, i) => [value, outs[i]])).toEqual(clips);
  });

  it.each<[number | undefined, number, number]>([
    [1, 1, 1],
    [0, 0, 0],
    [undefined, 2, 2],
  ])('%s source channels give %d audio tracks', (channels, tracks, links) => {
    const file = new XmlFile(writeFcp7Xml([range('a', 1, 2)], { ...settings, audioChannels: channels }));
    expect(file.wellFormedErrors()).toBe('');
    expect(file.number('count(//audio/track)')).toBe(tracks);
    expect(file.number('count(//clipitem[@id="video-1"]/link)')).toBe(links);
    expect(file.value('//file/media/audio/channelcount')).toBe(String(tracks));
  });

  it('writes names and the path through the entities', () => {
    const written = writeFcp7Xml([range('Tom & "Jerry"', 1, 2)], { ...settings, sourcePath: '/m/<x>.mov' });
    expect(written).toContain('<name>Tom &amp; &quot;Jerry&quot;</name>');
    expect(written).toContain('<name>&lt;x&gt;.mov</name>');
    const file = new XmlFile(written);
    expect(file.value('//clipitem[@id="audio-1-1"]/name')).toBe('Tom & "Jerry" \u2014 Audio 2');
  });

  it('names the placeholder without a source path and defaults the picture size', () => {
    const file = new XmlFile(writeFcp7Xml([range('a', 1, 2)], { fps: 25, width: 0 }));
    expect(file.wellFormedErrors()).toBe('');
    expect(file.value('//file/name')).toBe('Interview source');
    expect(file.value('//file/pathurl')).toBe('file://localhost/velquist-source-placeholder.mov');
    expect(file.value('//file/timecode/string')).toBe('00:00:00:00');
    expect([file.value('//format/samplecharacteristics/width'), file.value('//format/samplecharacteristics/height')]).toEqual(['1920', '1080']);
    expect(file.number('count(//audio/track)')).toBe(2);
  });

  it('writes an empty sequence for no ranges', () => {
    const file = new XmlFile(writeFcp7Xml([], settings));
    expect(file.wellFormedErrors()).toBe('');
    expect(file.value('/xmeml/sequence/duration')).toBe('0');
    expect(file.number('count(//clipitem)')).toBe(0);
    expect(file.number('count(//video/track)')).toBe(1);
    expect(file.number('count(//audio/track)')).toBe(2);
  });

  it.each(SWEEP_RATES)('at $label, snapped ranges read back contiguous, whole and on exactly their frames', ({ fps, grid }) => {
    const random = seededRandom(Math.round(fps * 7));
    const duration = 3 * 3600 + 17.3;
    const cuts = Array.from({ length: 60 }, (_, i) => {
      const startMs = randomInteger(random, 0, duration * 1000 - 50);
      const endMs = Math.min(duration * 1000, startMs + randomInteger(random, 1, 30_000));
      const fields = i % 3 === 0 ? { manualStart: startMs / 1000, manualEnd: endMs / 1000 } : { alignedStart: startMs / 1000 };
      return { ...makeCut(fields), start: sourceSeconds(startMs / 1000), end: sourceSeconds(endMs / 1000), transcript: '', validation: { status: 'match' as const, message: '' } };
    });
    const ranges = snapSourceRanges(cuts, fps, String(duration), 0.2);
    const file = new XmlFile(writeFcp7Xml(ranges, { ...settings, fps, sourceDuration: String(duration) }));
    expect(file.wellFormedErrors()).toBe('');

    // Frames count on the rate's grid: a decimal NTSC rate is the exact one.
    const frameRate = Number(grid.n) / Number(grid.d);
    const fileFrames = Number(file.value('//file/duration'));
    // The file holds the recording's whole frames, none past its end.
    expect(fileFrames / frameRate).toBeLessThanOrEqual(duration + 1e-6);
    expect(fileFrames / frameRate).toBeGreaterThan(duration - 1 / frameRate);
    for (const track of ['//video/track[1]', '//audio/track[1]', '//audio/track[2]']) {
      const starts = file.numbers(`${track}/clipitem/start/text()`);
      const ends = file.numbers(`${track}/clipitem/end/text()`);
      const ins = file.numbers(`${track}/clipitem/in/text()`);
      const outs = file.numbers(`${track}/clipitem/out/text()`);
      expect(starts).toHaveLength(ranges.length);
      let position = 0;
      ranges.forEach((sourceRange, i) => {
        expect(starts[i]).toBe(position);
        expect(ends[i]! - starts[i]!).toBe(outs[i]! - ins[i]!);
        expect(ins[i]).toBeGreaterThanOrEqual(0);
        expect(outs[i]).toBeGreaterThan(ins[i]!);
        expect(outs[i]).toBeLessThanOrEqual(fileFrames);
        // Every range, typed times included, lies on frames, and the file keeps exactly those frames.
        expect(Math.abs(ins[i]! - sourceRange.sourceStart * frameRate)).toBeLessThan(1e-6);
        expect(Math.abs(outs[i]! - sourceRange.sourceEnd * frameRate)).toBeLessThan(1e-6);
        position = ends[i]!;
      });
      expect(Number(file.value('/xmeml/sequence/duration'))).toBe(position);
    }
  }, 60_000);
});

describe('the path URL names the file', () => {
  let folder = '';
  const names = ['Take #2.mov', 'What?.mov', '100% take.mov', 'a;b.mov', 'Talk é.mov', 'My Disk/Take #2 ?%; é &.mov'];

  beforeAll(() => {
    folder = mkdtempSync(join(tmpdir(), 'fcp7 source '));
    const tiny = join(folder, 'tiny.mov');
    execFileSync('ffmpeg', ['-v', 'error', '-nostdin', '-f', 'lavfi', '-i', 'color=c=black:s=32x32:r=25:d=1', '-c:v', 'mpeg4', '-y', `file:${tiny}`]);
    mkdirSync(join(folder, 'My Disk'));
    for (const name of names) copyFileSync(tiny, join(folder, name));
  }, 30_000);

  it.each(names)('%s', (name) => {
    const path = join(folder, name);
    const file = new XmlFile(writeFcp7Xml([range('a', 0, 0.5)], { ...settings, sourcePath: path }));
    const url = file.value('//file/pathurl');
    expect(url.startsWith('file://localhost/')).toBe(true);
    expect(fileURLToPath(url)).toBe(path);
    expect(file.value('//file/name')).toBe(name.split('/').pop());
    const probed = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'default=nw=1:nk=1', `file:${fileURLToPath(url)}`], {
      encoding: 'utf8',
    });
    expect(Number(probed)).toBeCloseTo(1, 1);
  });
});
