// The project document as the page stores it in project.json. Members that the page
// never interprets (records of the editor hand-offs, the service's opaque values) are
// typed loosely and carried whole.

import type { Cut, ExportSettings, TimingSettings } from './types';

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

/** The picture side of a recording, as the media inspection reports it. */
export interface SourceMedia {
  path: string;
  name: string;
  durationSeconds: number;
  width: number;
  height: number;
  fps: number;
  audioChannels: number;
  /** The pictures of the video stream, where the inspection read them; the duration may run past the last. */
  frameCount?: number;
}

export interface EditorialBrief {
  editDescription: string;
  subject: string;
  beginningToEndChange: string;
  viewerTakeaway: string;
  openingStrategy: string;
  mustInclude: string;
  resolvedEnding: string;
  includeAvoid: string;
  targetDurationMinutes: number;
  mode: string;
  storyApproach: string;
  pacing: string;
}

export interface VersionProcessing {
  stage: string;
  percent: number;
  failed?: string;
}

/** One story version ("version" on screen). */
export interface Plan {
  id: string;
  title: string;
  rationale: string;
  storyBeats: JsonValue[];
  cuts: Cut[];
  createdAt: string;
  provider: 'openai' | 'manual';
  briefSnapshot: EditorialBrief;
  editorialTrace?: JsonValue;
  editorialConfidence?: JsonValue;
  preciseCuts: boolean;
  parentPlanId?: string;
  refinementKey?: string;
  processing?: VersionProcessing | null;
  timingSettings?: TimingSettings;
  [member: string]: unknown;
}

export interface StoryRequest {
  clientJobId: string;
  status: 'pending' | 'failed';
  startedAt: string;
  serverJobId?: string;
  safeMessage?: string;
  detail?: string;
}

export interface TranscriptionRecord {
  sourcePath: string;
  sourceName: string;
  model: string;
  engineVersion: string;
  language: string;
  audioStream: number;
  durationSeconds: number;
  createdAt: string;
}

export interface TranscriptionFailure {
  diagnosticJobId: string;
  audioStream: number;
  audioStreamCount: number;
  language: string;
  model: string;
  category: string;
  exitStatus?: number;
  occurredAt: string;
  /** The recording, kept only when the project has no path of its own (a recording without picture). */
  sourcePath?: string;
}

/**
 * The Final Cut Pro clip a project was made from, as `finalCutOrigin` stores it: the members
 * that opening checks, typed, and the others carried as stored.
 */
export interface StoredClipOrigin {
  xml: string;
  name: string;
  path: string;
  frameDuration: string;
  assetDuration: number;
  rangeStart: number;
  rangeDuration: number;
  width: number;
  height: number;
  [member: string]: JsonValue;
}

export type ExportKind = 'video' | 'audio' | 'xml' | 'fcpxml' | 'cut-order-srt' | 'marker-csv';

export interface ExportRecord {
  planId: string;
  filename: string;
  createdAt: string;
  kind: ExportKind;
  localPath: string;
}

export interface ProjectDocument {
  schemaVersion: number;
  id: string;
  name: string;
  createdAt: string;
  updatedAt: string;
  transcriptFile: string;
  sourceMediaPath: string;
  sourceMedia?: SourceMedia | null;
  /** The recording of a project whose recording has no picture (one with a picture keeps it in `sourceMediaPath`). */
  recordingPath?: string;
  directorVision: string;
  cutPaddingSeconds: number;
  leadingHandleSeconds: number;
  trailingHandleSeconds: number;
  preciseCuts: boolean;
  transcriberModel: string;
  brief: EditorialBrief;
  plans: Plan[];
  exports: ExportRecord[];
  exportSettings: ExportSettings;
  premiereSource?: Record<string, JsonValue>;
  premiereRequestId?: string;
  resolveOrigin?: Record<string, JsonValue>;
  finalCutOrigin?: StoredClipOrigin;
  transcription?: TranscriptionRecord;
  transcriptionFailure?: TranscriptionFailure;
  storyRequest?: StoryRequest;
  alignmentCache?: Record<string, JsonValue>;
  /** Members this page does not know stay in the document and are written back. */
  [member: string]: unknown;
}

/** The open project: the document with its folder (none before the first save) and transcript. */
export interface OpenProject {
  document: ProjectDocument;
  folder: string | null;
  srtText: string;
  /**
   * The digest of the project.json that the document was read from or last saved as
   * (`projectDigest`); a save sends it, so that one over another writer's changes is refused.
   * Absent while unknown: that save checks nothing.
   */
  storedDigest?: string;
}

export interface RecentProject {
  name: string;
  path: string;
  openedAt: string;
}
