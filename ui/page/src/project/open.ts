// Turning a stored project.json into the open document: the stored members laid over a
// fresh document, older members carried forward, and unfinished versions repaired.
import { valid, type Freshness } from '../core';
import { isCompleteVersion, type Plan, type ProjectDocument, type SourceMedia, type StoryRequest } from '../model';
import { readClipOrigin } from './clipOrigin';
import {
  DEFAULT_TARGET_MINUTES,
  DEFAULT_TRANSCRIBER_MODEL,
  defaultExportSettings,
  newProjectDocument,
} from './document';

const DEFAULT_FRAME_RATE = 25;

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function finiteNumber(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/** A stored frame rate; one that is not a positive number counts as 25, so no division by zero. */
function frameRate(value: unknown): number {
  const fps = finiteNumber(value);
  return fps !== undefined && fps > 0 ? fps : DEFAULT_FRAME_RATE;
}

// The older places of three facts: the transcription's model, the settings' padding in
// frames and the brief's description. A record of another shape holds none of them.
const STORED_MODEL = valid.orEmpty(valid.objectOnly({ model: valid.anything }));
const STORED_DESCRIPTION = valid.orEmpty(valid.objectOnly({ editDescription: valid.anything }));
// The stored settings are carried whole over the defaults, `paddingFrames` and `fps` among them.
const STORED_SETTINGS = valid.orEmpty(valid.objectWith({}, valid.anything));

/**
 * The document that opening shows, built from a stored document that passed the shape
 * check. Every stored member wins over the fresh document's, identity and times included.
 */
export function documentFromStored(stored: Record<string, unknown>, fresh: Freshness): ProjectDocument {
  const media = 'sourceMedia' in stored ? (stored.sourceMedia as SourceMedia | null) : undefined;
  const transcriptFile = typeof stored.transcriptFile === 'string' ? stored.transcriptFile : undefined;
  const base = newProjectDocument(stored.name as string, media, transcriptFile, fresh);
  const document = { ...base, ...stored } as ProjectDocument;

  const transcription = STORED_MODEL.validate(stored.transcription);
  document.transcriberModel =
    nonEmptyText(stored.transcriberModel) ?? nonEmptyText(transcription.model) ?? DEFAULT_TRANSCRIBER_MODEL;

  const storedSettings = STORED_SETTINGS.validate(stored.exportSettings);
  document.exportSettings = { ...defaultExportSettings(), ...storedSettings };

  // Older documents kept the padding as frames of the export frame rate.
  document.cutPaddingSeconds =
    finiteNumber(stored.cutPaddingSeconds) ??
    (finiteNumber(storedSettings.paddingFrames) ?? 0) / frameRate(storedSettings.fps);

  const brief = STORED_DESCRIPTION.validate(stored.brief);
  document.directorVision = nonEmptyText(stored.directorVision) ?? nonEmptyText(brief.editDescription) ?? '';

  // The clip is read here once: its readers (the source bar, the drag cards, the FCPXML
  // export) rely on its members. A record that is no clip counts as none.
  const clip = readClipOrigin(stored.finalCutOrigin);
  if (clip) document.finalCutOrigin = clip;
  else delete document.finalCutOrigin;
  return document;
}

export const STUCK_VERSION_MESSAGE = 'Orvane could not finish this story. Your transcript is ready—try again.';
export const STUCK_VERSION_DETAIL = 'A previous story request did not finish.';

function isStuck(plan: Plan): boolean {
  if (isCompleteVersion(plan)) return false;
  return plan.title.startsWith('Preparing Version') || (plan.processing !== undefined && plan.processing !== null);
}

/**
 * Removes versions whose preparation never finished. The document comes back unchanged
 * (the same object) when there are none; otherwise a copy that also records the failure
 * as the story request, unless the document already has one.
 */
export function repairStuckVersions(document: ProjectDocument): ProjectDocument {
  const stuck = document.plans.filter(isStuck);
  const first = stuck[0];
  if (!first) return document;
  const failed: StoryRequest = {
    clientJobId: first.id,
    status: 'failed',
    startedAt: first.createdAt,
    safeMessage: STUCK_VERSION_MESSAGE,
    detail: typeof first.processing?.failed === 'string' ? first.processing.failed : STUCK_VERSION_DETAIL,
  };
  return {
    ...document,
    plans: document.plans.filter((plan) => !isStuck(plan)),
    storyRequest: document.storyRequest ?? failed,
  };
}

export interface OpeningView {
  screen: 'vision' | 'review';
  /** The versions shown expanded on the review screen: the newest complete one. */
  expandedVersions: string[];
  visionText: string;
  targetDurationMinutes: number;
}

/** Where an opened document is shown: the vision screen while a story is pending or missing. */
export function openingView(document: ProjectDocument): OpeningView {
  const newestComplete = document.plans.find(isCompleteVersion);
  const target = finiteNumber(document.brief?.targetDurationMinutes) ?? DEFAULT_TARGET_MINUTES;
  return {
    screen: document.storyRequest || !newestComplete ? 'vision' : 'review',
    expandedVersions: newestComplete ? [newestComplete.id] : [],
    visionText: document.directorVision,
    targetDurationMinutes: target,
  };
}
