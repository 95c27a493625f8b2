// The shape check of a stored project.json. A document written by hand or by a broken
// build can hold members of the wrong type; such a document is refused with a sentence
// that names the member, instead of failing somewhere inside a screen later (and again
// every time the recent entry is chosen), or of having background work written into it.

import { valid, ValidationError, pathText, type Expected, type Validated, type Validator } from '../core';

const { string, number, boolean, anything, arrayOf, object, optional, nullable } = valid;

/** Each named member, when present, passes `member`. */
function membersOf<const K extends string, T>(keys: readonly K[], member: Validator<T>) {
  return Object.fromEntries(keys.map((key) => [key, optional(member)])) as Record<K, valid.OptionalValidator<T>>;
}

const BRIEF = object({
  ...membersOf(['editDescription', 'subject', 'beginningToEndChange', 'viewerTakeaway', 'openingStrategy', 'mustInclude',
    'resolvedEnding', 'includeAvoid', 'mode', 'storyApproach', 'pacing'], string),
  targetDurationMinutes: optional(number),
});

const CUT = object({
  ...membersOf(['id', 'name', 'startCueId', 'endCueId', 'quote', 'notes', 'alignmentStart', 'alignmentEnd', 'alignment'], string),
  ...membersOf(['confidence', 'originalStart', 'originalEnd', 'alignedStart', 'alignedEnd', 'speechStart', 'speechEnd',
    'previousSpeechEnd', 'nextSpeechStart', 'manualStart', 'manualEnd'], number),
});

const PLAN = object({
  id: optional(string),
  title: string,
  rationale: optional(string),
  storyBeats: optional(arrayOf(anything)),
  cuts: arrayOf(CUT),
  createdAt: optional(string),
  provider: optional(string),
  briefSnapshot: optional(BRIEF),
  preciseCuts: optional(boolean),
  parentPlanId: optional(string),
  refinementKey: optional(string),
  processing: optional(nullable(object({ stage: optional(string), percent: optional(number), failed: optional(string) }))),
  timingSettings: optional(object({
    ...membersOf(['fps', 'timelineOffsetSeconds'], number),
    timelineOffsetTimecode: optional(string),
    ...membersOf(['timelineOffsetFps', 'cutPaddingSeconds', 'leadingHandleSeconds', 'trailingHandleSeconds'], number),
  })),
});

const SOURCE_MEDIA = object({
  path: optional(string),
  name: optional(string),
  ...membersOf(['durationSeconds', 'width', 'height', 'fps', 'audioChannels', 'frameCount'], number),
});

const EXPORT_SETTINGS = object({
  ...membersOf(['fps', 'audioChannels'], number),
  ...membersOf(['sourceStartTimecode', 'sourcePath', 'sourceDuration'], string),
  ...membersOf(['paddingFrames', 'width', 'height', 'timelineOffsetSeconds'], number),
  timelineOffsetTimecode: optional(string),
  timelineOffsetFps: optional(number),
});

// Members that opening rebuilds from other values (the transcriber model, the cut padding,
// the Director's Vision) are not named: a value of another type there is replaced, not refused.
const DOCUMENT = object({
  schemaVersion: optional(number),
  id: optional(string),
  name: string,
  ...membersOf(['createdAt', 'updatedAt', 'transcriptFile', 'sourceMediaPath', 'recordingPath'], string),
  sourceMedia: optional(nullable(SOURCE_MEDIA)),
  ...membersOf(['leadingHandleSeconds', 'trailingHandleSeconds'], number),
  preciseCuts: optional(boolean),
  brief: optional(BRIEF),
  plans: optional(arrayOf(PLAN)),
  exports: optional(arrayOf(object(membersOf(['planId', 'filename', 'createdAt', 'kind', 'localPath'], string)))),
  exportSettings: optional(EXPORT_SETTINGS),
  premiereSource: optional(object({})),
  premiereRequestId: optional(string),
  resolveOrigin: optional(object({})),
  finalCutOrigin: optional(object({})),
  transcription: optional(object(membersOf(['model', 'sourcePath', 'sourceName'], string))),
  transcriptionFailure: optional(object({
    diagnosticJobId: optional(string),
    ...membersOf(['audioStream', 'audioStreamCount'], number),
    ...membersOf(['language', 'model', 'category'], string),
    exitStatus: optional(number),
    ...membersOf(['occurredAt', 'sourcePath'], string),
  })),
  storyRequest: optional(object(
    membersOf(['clientJobId', 'status', 'startedAt', 'serverJobId', 'safeMessage', 'detail'], string),
  )),
  alignmentCache: optional(object({})),
});

/** A stored project.json that passed the check; members it does not name are carried as stored. */
export type StoredDocument = Validated<typeof DOCUMENT>;

// The document's validators give only the first five; the table stays whole so that a new
// kind cannot reach the user without words.
const KIND_TEXT: Record<Expected, string> = {
  text: 'text',
  number: 'a number',
  boolean: 'true or false',
  list: 'a list',
  object: 'an object',
  'listed value': 'one of its listed values',
  JSON: 'JSON',
};

export const OPENING_LEAD = 'This project cannot be opened: ';
export const SAVING_LEAD = 'This project cannot be saved: ';

/**
 * The stored value as a project this page can work with; otherwise throws the sentence
 * that says why not, after `lead` (opening's by default).
 */
export function readStoredDocument(stored: unknown, lead: string = OPENING_LEAD): StoredDocument {
  try {
    return DOCUMENT.validate(stored);
  } catch (error) {
    if (!(error instanceof ValidationError)) throw error;
    const { problem, path } = error;
    const where = pathText(path);
    const sentence =
      path.length === 0
        ? 'project.json does not hold a project.'
        : problem.missing
          ? `project.json has no “${where}”.`
          : `“${where}” in project.json is not ${KIND_TEXT[problem.expected]}.`;
    throw new Error(lead + sentence, { cause: error });
  }
}
