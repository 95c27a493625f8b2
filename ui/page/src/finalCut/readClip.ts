// Reading one ordinary Final Cut Pro browser clip from Final Cut Pro XML 1.10. The checks
// run in a fixed order and the first that fails names what the user should drag instead.
import type { FinalCutOrigin } from './origin';
import { parseFcpTime } from './time';

export const LARGEST_CLIP_TEXT = 8_388_608;

const UNSUPPORTED_DECLARATION = 'Unsupported XML declaration or oversized Final Cut data.';
const MALFORMED = 'Malformed Final Cut XML.';
const WRONG_VERSION = 'This version supports Final Cut XML 1.10. Export XML 1.10 from Final Cut and choose that file.';
const NOT_ORDINARY_CLIP =
  'Drag one ordinary, unretimed interview clip from the Final Cut browser. Synced, multicam, compound clips and projects are not supported yet.';
const NOT_ONE_CLIP = 'Drag exactly one interview clip from the Final Cut browser.';
const AUDIO_PROCESSING = 'Audio processing or disabled components are not supported. Use the original recording.';
const COMPONENTS_CHANGED = 'Use a source clip with its original audio and video enabled.';
const NOT_ONE_ASSET = 'Choose one video clip backed by one original recording.';
const NO_ORIGINAL_MEDIA = 'Original media is required. Proxy-only clips are not supported yet.';
const NO_MEDIA_LOCATION = 'The original recording’s location is missing or not a valid address.';
const NOT_LOCAL = 'The original recording must be on a local or mounted drive.';
const NO_FORMAT = 'The clip has no source video format.';
const INTERLACED = 'Interlaced recordings are not supported by this handoff yet.';
const INVALID_FRAME_DURATION = 'Invalid frame duration.';
const OUTSIDE_RECORDING = 'The clip range falls outside the original recording.';
const AUDIO_SOURCES = 'Unsupported audio source configuration.';
const VIDEO_AND_AUDIO = 'The source needs valid video dimensions and 1–32 audio channels.';
const INVALID_PATH = 'That path is not valid.';

// Final Cut heads its XML with this one declaration; no other is ever handed to the parser.
const FCPXML_DOCTYPE = /<!DOCTYPE\s+fcpxml\s*>/i;
const OTHER_DECLARATION = /<!DOCTYPE|<!ENTITY/i;

const ACCEPTED_VERSION = '1.10';
const COMPOUND_ELEMENTS = ['project', 'sequence', 'multicam', 'mc-clip', 'sync-clip', 'ref-clip', 'audition', 'clip', 'timeMap'];
const ALLOWED_CLIP_CHILDREN = new Set(['note', 'marker', 'keyword', 'rating', 'metadata', 'audio-channel-source']);
const RANGE_TOLERANCE = 0.000001;
const LARGEST_AUDIO_COUNT = 32;
const DEFAULT_NAME = 'Interview';

const WHOLE_NUMBER = /^\d+$/;

function fail(message: string): never {
  throw new Error(message);
}

/** The attribute's value, or nothing when it is absent or empty. */
function stated(element: Element, name: string): string | undefined {
  const value = element.getAttribute(name);
  return value === null || value === '' ? undefined : value;
}

function wholeNumber(text: string | undefined, fallback: number): number | undefined {
  if (text === undefined) return fallback;
  return WHOLE_NUMBER.test(text) ? Number(text) : undefined;
}

function inRange(value: number | undefined, low: number, high: number): value is number {
  return value !== undefined && value >= low && value <= high;
}

// The browser's parser marks every problem it finds with a parsererror element (in its
// own namespace, which differs between engines); Final Cut XML never holds one.
function parseDocument(text: string): Document {
  const document = new DOMParser().parseFromString(text, 'application/xml');
  if (document.getElementsByTagName('parsererror').length > 0) fail(MALFORMED);
  return document;
}

function localMediaUrl(src: string | null): URL {
  let url: URL;
  try {
    url = new URL(src ?? '');
  } catch {
    fail(NO_MEDIA_LOCATION);
  }
  if (url.protocol !== 'file:' || (url.hostname !== '' && url.hostname !== 'localhost')) fail(NOT_LOCAL);
  return url;
}

function decodedPath(url: URL): string {
  let path: string;
  try {
    path = decodeURIComponent(url.pathname);
  } catch {
    fail(INVALID_PATH);
  }
  if (path.includes('\0')) fail(INVALID_PATH);
  return path;
}

/** The one clip of a Final Cut Pro XML 1.10 text, or a refusal saying what to drag instead. */
export function parseFcpxmlClip(text: string): FinalCutOrigin {
  const xml = text.replace(FCPXML_DOCTYPE, '');
  if (xml.length > LARGEST_CLIP_TEXT || OTHER_DECLARATION.test(xml)) fail(UNSUPPORTED_DECLARATION);

  const document = parseDocument(xml);
  const root = document.documentElement;
  if (root.nodeName !== 'fcpxml' || root.getAttribute('version') !== ACCEPTED_VERSION) fail(WRONG_VERSION);

  if (COMPOUND_ELEMENTS.some((name) => document.getElementsByTagName(name).length > 0)) fail(NOT_ORDINARY_CLIP);

  const clips = document.getElementsByTagName('asset-clip');
  if (clips.length !== 1) fail(NOT_ONE_CLIP);
  const clip = clips[0]!;

  for (const child of Array.from(clip.children)) {
    if (!ALLOWED_CLIP_CHILDREN.has(child.nodeName)) {
      fail(`This clip contains unsupported ${child.nodeName} settings. Use an unmodified source clip.`);
    }
  }

  for (const source of Array.from(clip.getElementsByTagName('audio-channel-source'))) {
    if (source.children.length > 0 || source.getAttribute('enabled') === '0' || source.getAttribute('active') === '0') {
      fail(AUDIO_PROCESSING);
    }
  }

  const sourceEnable = clip.getAttribute('srcEnable');
  if (
    clip.hasAttribute('audioStart') ||
    clip.hasAttribute('audioDuration') ||
    clip.getAttribute('enabled') === '0' ||
    (sourceEnable !== null && sourceEnable !== 'all')
  ) {
    fail(COMPONENTS_CHANGED);
  }

  const assets = document.getElementsByTagName('asset');
  const asset = assets[0];
  const assetId = asset?.getAttribute('id') ?? null;
  if (assets.length !== 1 || !asset || assetId === null || assetId !== clip.getAttribute('ref') || asset.getAttribute('hasVideo') !== '1') {
    fail(NOT_ONE_ASSET);
  }

  const originals = Array.from(asset.getElementsByTagName('media-rep')).filter(
    (representation) => representation.getAttribute('kind') === 'original-media',
  );
  if (originals.length !== 1) fail(NO_ORIGINAL_MEDIA);
  const url = localMediaUrl(originals[0]!.getAttribute('src'));

  const formatId = asset.getAttribute('format');
  const format = Array.from(document.getElementsByTagName('format')).find(
    (candidate) => formatId !== null && candidate.getAttribute('id') === formatId,
  );
  if (!format) fail(NO_FORMAT);

  const fieldOrder = stated(format, 'fieldOrder');
  if (fieldOrder !== undefined && fieldOrder !== 'progressive') fail(INTERLACED);

  const frameDuration = format.getAttribute('frameDuration') ?? '';
  if (parseFcpTime(frameDuration) <= 0) fail(INVALID_FRAME_DURATION);

  const assetStartTime = stated(asset, 'start') ?? '0s';
  const assetStart = parseFcpTime(assetStartTime);
  const assetDuration = parseFcpTime(stated(asset, 'duration') ?? '0s');
  const clipStart = parseFcpTime(stated(clip, 'start') ?? assetStartTime);
  const clipDuration = parseFcpTime(stated(clip, 'duration') ?? stated(asset, 'duration') ?? '0s');
  const rangeStart = clipStart - assetStart;
  if (rangeStart < -RANGE_TOLERANCE || clipDuration <= 0 || rangeStart + clipDuration - assetDuration > RANGE_TOLERANCE) {
    fail(OUTSIDE_RECORDING);
  }

  const audioSources = wholeNumber(stated(asset, 'audioSources'), 1);
  if (!inRange(audioSources, 1, LARGEST_AUDIO_COUNT)) fail(AUDIO_SOURCES);

  const width = wholeNumber(stated(format, 'width'), 0);
  const height = wholeNumber(stated(format, 'height'), 0);
  const audioChannels = wholeNumber(stated(asset, 'audioChannels'), 0);
  if (
    !inRange(width, 1, Infinity) ||
    !inRange(height, 1, Infinity) ||
    !inRange(audioChannels, 1, LARGEST_AUDIO_COUNT) ||
    asset.getAttribute('hasAudio') !== '1'
  ) {
    fail(VIDEO_AND_AUDIO);
  }

  const uid = asset.getAttribute('uid');
  const colorSpace = format.getAttribute('colorSpace');
  const audioRate = asset.getAttribute('audioRate');
  return {
    xml,
    name: stated(clip, 'name') ?? stated(asset, 'name') ?? DEFAULT_NAME,
    path: decodedPath(url),
    assetId,
    ...(uid !== null && { uid }),
    frameDuration,
    assetStart,
    assetDuration,
    rangeStart: Math.max(0, rangeStart),
    rangeDuration: clipDuration,
    width,
    height,
    ...(colorSpace !== null && { colorSpace }),
    audioChannels,
    ...(audioRate !== null && { audioRate }),
    audioSources,
    assetStartTime,
  };
}
