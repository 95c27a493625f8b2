// Final Cut Pro 7 interchange documents (XMEML version 5), the XML export that Premiere
// Pro and DaVinci Resolve import: one sequence in which every source range is one video
// clip and one audio clip per source channel, cut from the single source recording and
// laid end to end.

import { frameAt, frameGridRate, isNtscRate, roundHalfUp, usableFrameRate } from './numbers';
import { recordingFrames } from './recordingFrames';
import type { EffectiveExportSettings, SourceRange } from './types';

export type Fcp7Range = Pick<SourceRange, 'name' | 'sourceStart' | 'sourceEnd'>;

export type Fcp7Settings = Partial<
  Pick<
    EffectiveExportSettings,
    'fps' | 'sourceStartTimecode' | 'sourceDuration' | 'sourceFrames' | 'width' | 'height' | 'sourcePath' | 'audioChannels'
  >
>;

export const SEQUENCE_NAME = 'AI Rough Cut';
const PLACEHOLDER_URL = 'file://localhost/velquist-source-placeholder.mov';
const DEFAULT_FILE_NAME = 'Interview source';

// Characters XML 1.0 cannot carry at all, even escaped; lone surrogates among them.
const NOT_XML_CHARACTER = /[^\t\n\r\u0020-\uD7FF\uE000-\uFFFD\u{10000}-\u{10FFFF}]/gu;

/**
 * Text made safe for XML content and attribute values: the five entities, the
 * ampersand first. Characters XML cannot represent (control characters, lone
 * surrogates) become U+FFFD, so a name from outside never makes the document unreadable.
 */
export function escapeXml(text: string): string {
  return text
    .replace(NOT_XML_CHARACTER, '\uFFFD')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&apos;');
}

const UNRESERVED = /^[A-Za-z0-9\-._~/]$/;
const encoder = new TextEncoder();

/**
 * The file URL of a recording. Everything but unreserved characters and "/" is
 * percent-encoded (UTF-8, upper-case hexadecimal), so "#", "?", "%" and ";" stay part
 * of the file name instead of starting a fragment, a query or an escape.
 */
export function sourceFileUrl(path: string | null | undefined): string {
  if (!path) return PLACEHOLDER_URL;
  let encoded = '';
  for (const character of path) {
    if (UNRESERVED.test(character)) {
      encoded += character;
      continue;
    }
    for (const byte of encoder.encode(character)) {
      encoded += `%${byte.toString(16).toUpperCase().padStart(2, '0')}`;
    }
  }
  return `file://localhost${encoded}`;
}

function element(name: string, content: string | number): string {
  return `<${name}>${content}</${name}>`;
}

function pictureSize(value: number | undefined, fallback: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  const rounded = roundHalfUp(value);
  return rounded >= 1 ? rounded : fallback;
}

function channelCount(value: number | undefined): number {
  if (value === undefined) return 2;
  return Number.isFinite(value) && value >= 0 ? Math.floor(value) : 2;
}

/** The story version as a Final Cut Pro 7 XML document, on one line. */
export function writeFcp7Xml(ranges: readonly Fcp7Range[], settings: Fcp7Settings): string {
  const fps = usableFrameRate(settings.fps);
  // Frames are counted on the rate's grid: 29.97 counts as 30000/1001, as in every output.
  const grid = frameGridRate(fps);
  const timebase = roundHalfUp(fps);
  const ntsc = isNtscRate(fps) ? 'TRUE' : 'FALSE';
  const startTimecode = settings.sourceStartTimecode ?? '00:00:00:00';
  const displayFormat = ntsc === 'TRUE' && startTimecode.includes(';') ? 'DF' : 'NDF';

  // The recording's frames as the ranges counted them; without a known length, up to the
  // last range's end and at least a second.
  let fileFrames = settings.sourceFrames ?? recordingFrames({ seconds: settings.sourceDuration }, fps);
  if (fileFrames === undefined) {
    let durationSeconds = 1;
    for (const range of ranges) if (range.sourceEnd > durationSeconds) durationSeconds = range.sourceEnd;
    fileFrames = Math.max(1, frameAt(durationSeconds, grid));
  }
  const width = pictureSize(settings.width, 1920);
  const height = pictureSize(settings.height, 1080);
  const channels = channelCount(settings.audioChannels);
  const path = settings.sourcePath ?? '';
  const fileName = path.split('/').pop() || DEFAULT_FILE_NAME;

  const rate = element('rate', element('timebase', timebase) + element('ntsc', ntsc));
  const videoCharacteristics = element(
    'samplecharacteristics',
    element('width', width) +
      element('height', height) +
      element('anamorphic', 'FALSE') +
      element('pixelaspectratio', 'Square') +
      element('fielddominance', 'none') +
      rate,
  );
  const audioCharacteristics = element('samplecharacteristics', element('depth', '16') + element('samplerate', '48000'));
  const timecode = (text: string) =>
    element('timecode', rate + element('string', escapeXml(text)) + element('displayformat', displayFormat));
  const fullFile =
    '<file id="file-1">' +
    element('name', escapeXml(fileName)) +
    element('pathurl', escapeXml(sourceFileUrl(path))) +
    element('duration', fileFrames) +
    rate +
    timecode(startTimecode) +
    element(
      'media',
      element('video', videoCharacteristics) + element('audio', audioCharacteristics + element('channelcount', channels)),
    ) +
    '</file>';
  const fileReference = '<file id="file-1"/>';

  const videoClips: string[] = [];
  const audioClips: string[][] = Array.from({ length: channels }, () => []);
  let position = 0;
  ranges.forEach((range, offset) => {
    const i = offset + 1;
    // A clip always covers at least one frame of the file, even when the range starts
    // within the file's last half frame.
    const inFrame = Math.min(Math.max(0, frameAt(range.sourceStart, grid)), fileFrames - 1);
    const outFrame = Math.min(fileFrames, Math.max(inFrame + 1, frameAt(range.sourceEnd, grid)));
    const end = position + outFrame - inFrame;
    const name = escapeXml(range.name ?? '');
    const timing =
      element('duration', fileFrames) +
      rate +
      element('start', position) +
      element('end', end) +
      element('in', inFrame) +
      element('out', outFrame);

    let links = '';
    for (let c = 0; c < channels; c++) {
      links += element(
        'link',
        element('linkclipref', `audio-${i}-${c}`) +
          element('mediatype', 'audio') +
          element('trackindex', c + 1) +
          element('clipindex', i),
      );
    }
    videoClips.push(
      `<clipitem id="video-${i}">` +
        element('name', name) +
        timing +
        (i === 1 ? fullFile : fileReference) +
        element('sourcetrack', element('mediatype', 'video')) +
        links +
        '</clipitem>',
    );
    for (let c = 0; c < channels; c++) {
      audioClips[c]!.push(
        `<clipitem id="audio-${i}-${c}">` +
          element('name', `${name} \u2014 Audio ${c + 1}`) +
          timing +
          fileReference +
          element('sourcetrack', element('mediatype', 'audio') + element('trackindex', c + 1)) +
          element(
            'link',
            element('linkclipref', `video-${i}`) +
              element('mediatype', 'video') +
              element('trackindex', 1) +
              element('clipindex', i),
          ) +
          '</clipitem>',
      );
    }
    position = end;
  });

  const video = element('video', element('format', videoCharacteristics) + element('track', videoClips.join('')));
  const audio = element(
    'audio',
    element('format', audioCharacteristics) + audioClips.map((clips) => element('track', clips.join(''))).join(''),
  );
  const sequence =
    '<sequence id="sequence-1">' +
    element('name', SEQUENCE_NAME) +
    element('duration', position) +
    rate +
    timecode('00:00:00:00') +
    element('media', video + audio) +
    '</sequence>';
  return `<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE xmeml><xmeml version="5">${sequence}</xmeml>`;
}
