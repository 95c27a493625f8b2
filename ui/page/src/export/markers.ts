// The marker list: one marker per passage of a version, at the passage's place in the
// recording moved by the timeline offset, written as CSV for an editor's marker import.
import { formatClockMs, formatTimecode, type EffectiveExportSettings, type ResolvedCut } from '../model';

export interface Marker {
  /** 1-based position in story order. */
  order: number;
  name: string;
  startSeconds: number;
  endSeconds: number;
  durationSeconds: number;
  quote: string;
  notes: string;
  /** 1 to 8, repeating down the list. */
  colorIndex: number;
}

export interface MarkerDocument {
  schemaVersion: 1;
  generatedAt: string;
  projectName: string;
  planId: string;
  planTitle: string;
  timelineOffsetSeconds: number;
  timelineOffsetTimecode: string;
  markers: Marker[];
}

export interface MarkerVersion {
  id: string;
  title: string;
  rationale: string;
}

type MarkerPassage = Pick<ResolvedCut, 'name' | 'notes' | 'quote' | 'start' | 'end' | 'transcript'>;
type MarkerSettings = Partial<Pick<EffectiveExportSettings, 'timelineOffsetSeconds' | 'timelineOffsetTimecode' | 'timelineOffsetFps'>>;

const MARKER_COLOURS = 8;

function offsetSeconds(settings: MarkerSettings): number {
  const offset = settings.timelineOffsetSeconds;
  return typeof offset === 'number' && Number.isFinite(offset) ? offset : 0;
}

/**
 * The version's passages as markers. Their times are each passage's resolved start and
 * end in the recording (after merging, before frame snapping and padding) plus the
 * timeline offset.
 */
export function buildMarkerJson(
  passages: readonly MarkerPassage[],
  version: MarkerVersion,
  projectName: string,
  generatedAt: string = new Date().toISOString(),
  settings: MarkerSettings = {},
): MarkerDocument {
  const offset = offsetSeconds(settings);
  return {
    schemaVersion: 1,
    generatedAt,
    projectName,
    planId: version.id,
    planTitle: version.title,
    timelineOffsetSeconds: offset,
    timelineOffsetTimecode: settings.timelineOffsetTimecode || '00:00:00:00',
    markers: passages.map((passage, position) => ({
      order: position + 1,
      name: passage.name,
      startSeconds: Math.max(0, passage.start + offset),
      endSeconds: Math.max(0, passage.end + offset),
      durationSeconds: Math.max(0, passage.end - passage.start),
      quote: passage.transcript || passage.quote,
      notes: passage.notes || version.rationale,
      colorIndex: (position % MARKER_COLOURS) + 1,
    })),
  };
}

/** A CSV field: always quoted, inner quotes doubled; an absent text is an empty field. */
export function csvField(value: string | null | undefined): string {
  return `"${(value ?? '').replace(/"/g, '""')}"`;
}

const CSV_HEADER = ['Order', 'Label', 'Sequence start', 'Sequence end', 'Duration', 'Transcript quote', 'Story note'];

/** The marker list as CSV: a plain header line, then one quoted line per marker, each ended by a line feed. */
export function writeMarkerCsv(passages: readonly MarkerPassage[], version: MarkerVersion, settings: MarkerSettings): string {
  const dropFrame = (settings.timelineOffsetTimecode ?? '').includes(';');
  const fps = settings.timelineOffsetFps;
  const { markers } = buildMarkerJson(passages, version, '', undefined, settings);
  const lines = markers.map((marker) =>
    [
      String(marker.order),
      marker.name,
      formatTimecode(marker.startSeconds, fps, dropFrame),
      formatTimecode(marker.endSeconds, fps, dropFrame),
      formatClockMs(marker.durationSeconds),
      marker.quote,
      marker.notes,
    ]
      .map(csvField)
      .join(','),
  );
  return [CSV_HEADER.join(','), ...lines].map((line) => `${line}\n`).join('');
}
