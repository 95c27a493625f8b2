// A story version as Final Cut Pro XML 1.10: the drag-card form (clips directly under
// fcpxml, which Final Cut drops into the open timeline) and the library form (one event
// holding one project). Every time is an exact fraction of frames of the recording.
import { roundHalfUp, wholeFrames, type EffectiveExportSettings, type SourceRange } from '../model';
import type { FinalCutOrigin } from './origin';
import { exactFcpTime, formatFcpTime, frameDurationForRate, parseFcpTime, type FrameTime } from './time';
import { escapeFcpXml, mediaFileUrl } from './xmlText';

export type FcpxmlRange = Pick<SourceRange, 'name' | 'sourceStart' | 'sourceEnd'> & { notes?: string };

export type FcpxmlSettings = Pick<EffectiveExportSettings, 'sourcePath' | 'fps' | 'sourceDuration' | 'width' | 'height' | 'audioChannels'> &
  Partial<Pick<EffectiveExportSettings, 'sourceFrames'>>;

const NOTHING_TO_WRITE = 'Link a recording and create a story first.';
const UNSUPPORTED_FRAME_DURATION = 'Unsupported frame duration.';
const UNSUPPORTED_START = 'Unsupported source timecode representation.';
const NO_DURATION = 'The recording duration is unavailable.';
const OUTSIDE_CLIP = 'A passage falls outside the imported clip range.';

const FORMAT_ID = 'r1';
const ASSET_ID = 'r2';
const EVENT_NAME = 'Orvane';
// Seconds ÷ frame length lands a hair beside whole frames; this much of a frame counts as on it.
const FRAME_TOLERANCE = 0.000001;

/** `name="value"` pairs in the given order; a pair without a value is left out. */
function attributes(pairs: readonly [string, string | number | undefined][]): string {
  return pairs
    .filter(([, value]) => value !== undefined)
    .map(([name, value]) => ` ${name}="${value}"`)
    .join('');
}

/** An optional value escaped, or nothing when it is absent or empty. */
function optional(value: string | undefined): string | undefined {
  return value ? escapeFcpXml(value) : undefined;
}

/** Frame arithmetic of one recording: frame k's length and source time as exact fractions. */
class FrameClock {
  constructor(
    private readonly frame: FrameTime,
    private readonly start: FrameTime,
  ) {}

  /** k frames as a time. */
  length(frames: bigint): string {
    return formatFcpTime(frames * this.frame.numerator, this.frame.denominator);
  }

  /** The source time of frame k: the asset's start plus k frames. */
  at(frames: bigint): string {
    const { frame, start } = this;
    return formatFcpTime(
      start.numerator * frame.denominator + frames * frame.numerator * start.denominator,
      start.denominator * frame.denominator,
    );
  }
}

interface PlacedClip {
  range: FcpxmlRange;
  offset: bigint;
  first: bigint;
  frames: bigint;
}

/** The version as FCPXML 1.10 text on one line; throws its error text for the user. */
export function writeFcpxml(
  ranges: readonly FcpxmlRange[],
  settings: FcpxmlSettings,
  projectName: string,
  origin?: FinalCutOrigin,
  dragCard = false,
): string {
  if (!settings.sourcePath || ranges.length === 0) throw new Error(NOTHING_TO_WRITE);

  const frameDuration = origin?.frameDuration ?? frameDurationForRate(settings.fps);
  const frameLength = parseFcpTime(frameDuration);
  const frame = exactFcpTime(frameDuration);
  if (!frame) throw new Error(UNSUPPORTED_FRAME_DURATION);

  const startText = origin?.assetStartTime ?? (origin?.assetStart !== undefined ? `${origin.assetStart}s` : '0s');
  const start = exactFcpTime(startText);
  if (!start) throw new Error(UNSUPPORTED_START);
  const clock = new FrameClock(frame, start);

  // The whole frames of the clip's asset, else the recording's frames as the ranges counted
  // them: never a frame past the last picture.
  const assetFrames = origin
    ? wholeFrames(origin.assetDuration, frameLength)
    : (settings.sourceFrames ?? wholeFrames(Number(settings.sourceDuration), frameLength));
  if (!Number.isFinite(assetFrames) || assetFrames <= 0) throw new Error(NO_DURATION);

  const rangeStart = origin?.rangeStart ?? 0;
  const firstAllowed = origin ? Math.ceil(rangeStart / frameLength - FRAME_TOLERANCE) : 0;
  const endAllowed = origin
    ? Math.min(assetFrames, Math.floor((rangeStart + origin.rangeDuration) / frameLength + FRAME_TOLERANCE))
    : assetFrames;

  const placed: PlacedClip[] = [];
  let offset = 0n;
  for (const range of ranges) {
    // Each edge on the frame nearest it, as every output cuts a passage; at least one frame.
    const nearestFirst = roundHalfUp(range.sourceStart / frameLength);
    const first = Math.max(firstAllowed, nearestFirst);
    const end = Math.min(endAllowed, Math.max(nearestFirst + 1, roundHalfUp(range.sourceEnd / frameLength)));
    if (!(end > first)) throw new Error(OUTSIDE_CLIP);
    const frames = BigInt(end) - BigInt(first);
    placed.push({ range, offset, first: BigInt(first), frames });
    offset += frames;
  }

  const resources =
    '<resources>' +
    `<format${attributes([
      ['id', FORMAT_ID],
      ['frameDuration', frameDuration],
      ['width', origin?.width ?? settings.width],
      ['height', origin?.height ?? settings.height],
      ['colorSpace', optional(origin?.colorSpace)],
    ])}/>` +
    `<asset${attributes([
      ['id', ASSET_ID],
      ['name', escapeFcpXml(origin?.name ?? settings.sourcePath.split('/').pop() ?? '')],
      ['uid', optional(origin?.uid)],
      ['start', clock.at(0n)],
      ['duration', clock.length(BigInt(assetFrames))],
      ['hasVideo', '1'],
      ['hasAudio', '1'],
      ['format', FORMAT_ID],
      ['audioSources', origin?.audioSources ?? 1],
      ['audioChannels', origin?.audioChannels ?? settings.audioChannels],
      ['audioRate', optional(origin?.audioRate)],
    ])}>` +
    `<media-rep kind="original-media" src="${escapeFcpXml(mediaFileUrl(settings.sourcePath))}"/>` +
    '</asset>' +
    '</resources>';

  const channels = optional(origin?.selectedAudioChannels);
  const clips = placed
    .map(
      ({ range, offset, first, frames }) =>
        `<asset-clip${attributes([
          ['ref', ASSET_ID],
          ['name', escapeFcpXml(range.name)],
          ['offset', clock.length(offset)],
          ['start', clock.at(first)],
          ['duration', clock.length(frames)],
          ['audioRole', 'dialogue'],
        ])}>` +
        (range.notes ? `<note>${escapeFcpXml(range.notes)}</note>` : '') +
        (channels ? `<audio-channel-source srcCh="${channels}" role="dialogue"/>` : '') +
        '</asset-clip>',
    )
    .join('');

  const body = dragCard
    ? clips
    : '<library>' +
      `<event name="${EVENT_NAME}">` +
      `<project name="${escapeFcpXml(projectName)}">` +
      `<sequence format="${FORMAT_ID}" duration="${clock.length(offset)}" tcStart="0s" tcFormat="NDF">` +
      `<spine>${clips}</spine>` +
      '</sequence>' +
      '</project>' +
      '</event>' +
      '</library>';
  return `<?xml version="1.0" encoding="UTF-8"?><fcpxml version="1.10">${resources}${body}</fcpxml>`;
}
