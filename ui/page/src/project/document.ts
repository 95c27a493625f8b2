// Building a new project document and writing it as project.json text.
import { systemFreshness, type Freshness } from '../core';
import type { EditorialBrief, ExportSettings, ProjectDocument, SourceMedia } from '../model';

export const SCHEMA_VERSION = 7;
export const DEFAULT_TRANSCRIPT_FILE = 'transcript.srt';
export const DEFAULT_TRANSCRIBER_MODEL = 'large-v3-turbo';
export const DEFAULT_TARGET_MINUTES = 3;

export function defaultBrief(): EditorialBrief {
  return {
    editDescription: '',
    subject: '',
    beginningToEndChange: '',
    viewerTakeaway: '',
    openingStrategy: '',
    mustInclude: '',
    resolvedEnding: '',
    includeAvoid: '',
    targetDurationMinutes: DEFAULT_TARGET_MINUTES,
    mode: 'story',
    storyApproach: 'natural',
    pacing: 'natural',
  };
}

export function defaultExportSettings(): ExportSettings {
  return {
    fps: 25,
    audioChannels: 2,
    sourceStartTimecode: '00:00:00:00',
    sourcePath: '',
    sourceDuration: '',
    paddingFrames: 0,
    width: 1920,
    height: 1080,
    timelineOffsetSeconds: 0,
    timelineOffsetTimecode: '00:00:00:00',
    timelineOffsetFps: 25,
  };
}

function exportSettingsFrom(media: SourceMedia | null | undefined): ExportSettings {
  const settings = defaultExportSettings();
  if (!media) return settings;
  settings.fps = media.fps;
  settings.audioChannels = media.audioChannels;
  settings.sourcePath = media.path;
  settings.sourceDuration = String(media.durationSeconds);
  settings.width = media.width;
  settings.height = media.height;
  settings.timelineOffsetFps = media.fps;
  return settings;
}

/**
 * A fresh document. `media` undefined means a project made from a transcript alone (no
 * `sourceMedia` key); null means a recording without picture (the key holds null).
 */
export function newProjectDocument(
  name: string,
  media?: SourceMedia | null,
  transcriptFile: string = DEFAULT_TRANSCRIPT_FILE,
  fresh: Freshness = systemFreshness,
): ProjectDocument {
  const now = fresh.now();
  return {
    schemaVersion: SCHEMA_VERSION,
    id: fresh.uuid(),
    name,
    createdAt: now,
    updatedAt: now,
    transcriptFile,
    sourceMediaPath: media ? media.path : '',
    ...(media === undefined ? {} : { sourceMedia: media }),
    directorVision: '',
    cutPaddingSeconds: 0.2,
    leadingHandleSeconds: 0.1,
    trailingHandleSeconds: 0.15,
    preciseCuts: Boolean(media),
    transcriberModel: DEFAULT_TRANSCRIBER_MODEL,
    brief: defaultBrief(),
    plans: [],
    exports: [],
    exportSettings: exportSettingsFrom(media),
  };
}

/**
 * The recording the project was made from, picture or not: the picture source, else the
 * recording kept for a project without picture, else the one its transcription or failed
 * run names. Empty for a project made from a transcript alone.
 */
export function projectRecordingPath(document: ProjectDocument): string {
  return (
    document.sourceMediaPath ||
    document.recordingPath ||
    document.transcription?.sourcePath ||
    document.transcriptionFailure?.sourcePath ||
    ''
  );
}

const UNSAFE_FILE_NAME_CHARACTERS = /[\\/:*?"<>|]/g;

/** The project-name part of folder and export file names. */
export function safeFileName(name: string): string {
  const cleaned = name.trim().replace(UNSAFE_FILE_NAME_CHARACTERS, '-');
  return cleaned === '' ? 'Untitled interview' : cleaned;
}

/** project.json text: indented by two spaces; members whose value is absent are left out. */
export function manifestJson(document: ProjectDocument): string {
  return JSON.stringify(document, null, 2);
}
