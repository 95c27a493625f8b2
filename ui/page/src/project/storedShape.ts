// The shape check of a stored project.json. A document written by hand or by a broken
// build can hold members of the wrong type; such a document is refused with a sentence
// that names the member, instead of failing somewhere inside a screen later (and again
// every time the recent entry is chosen), or of having background work written into it.

import {
  isRecord,
  numberMember as number,
  shapeProblem,
  textMember as text,
  type ShapeKind,
  type ShapeRule as Rule,
} from '../core';

const BRIEF: Rule[] = [
  ...['editDescription', 'subject', 'beginningToEndChange', 'viewerTakeaway', 'openingStrategy', 'mustInclude',
    'resolvedEnding', 'includeAvoid', 'mode', 'storyApproach', 'pacing'].map((key) => text(key)),
  number('targetDurationMinutes'),
];

const CUT: Rule[] = [
  ...['id', 'name', 'startCueId', 'endCueId', 'quote', 'notes', 'alignmentStart', 'alignmentEnd', 'alignment']
    .map((key) => text(key)),
  ...['confidence', 'originalStart', 'originalEnd', 'alignedStart', 'alignedEnd', 'speechStart', 'speechEnd',
    'previousSpeechEnd', 'nextSpeechStart', 'manualStart', 'manualEnd'].map(number),
];

const PLAN: Rule[] = [
  text('id'),
  text('title', true),
  text('rationale'),
  { key: 'storyBeats', kind: 'list' },
  { key: 'cuts', kind: 'list', required: true, members: CUT },
  text('createdAt'),
  text('provider'),
  { key: 'briefSnapshot', kind: 'object', members: BRIEF },
  { key: 'preciseCuts', kind: 'boolean' },
  text('parentPlanId'),
  text('refinementKey'),
  { key: 'processing', kind: 'object or null', members: [text('stage'), number('percent'), text('failed')] },
  {
    key: 'timingSettings',
    kind: 'object',
    members: [
      number('fps'), number('timelineOffsetSeconds'), text('timelineOffsetTimecode'), number('timelineOffsetFps'),
      number('cutPaddingSeconds'), number('leadingHandleSeconds'), number('trailingHandleSeconds'),
    ],
  },
];

const SOURCE_MEDIA: Rule[] = [
  text('path'), text('name'), number('durationSeconds'), number('width'), number('height'), number('fps'),
  number('audioChannels'),
];

const EXPORT_SETTINGS: Rule[] = [
  number('fps'), number('audioChannels'), text('sourceStartTimecode'), text('sourcePath'), text('sourceDuration'),
  number('paddingFrames'), number('width'), number('height'), number('timelineOffsetSeconds'),
  text('timelineOffsetTimecode'), number('timelineOffsetFps'),
];

// Members that opening rebuilds from other values (the transcriber model, the cut padding,
// the Director's Vision) are not listed: a value of another type there is replaced, not refused.
const DOCUMENT: Rule[] = [
  number('schemaVersion'),
  text('id'),
  text('name', true),
  text('createdAt'),
  text('updatedAt'),
  text('transcriptFile'),
  text('sourceMediaPath'),
  { key: 'sourceMedia', kind: 'object or null', members: SOURCE_MEDIA },
  number('leadingHandleSeconds'),
  number('trailingHandleSeconds'),
  { key: 'preciseCuts', kind: 'boolean' },
  { key: 'brief', kind: 'object', members: BRIEF },
  { key: 'plans', kind: 'list', members: PLAN },
  { key: 'exports', kind: 'list', members: [text('planId'), text('filename'), text('createdAt'), text('kind'), text('localPath')] },
  { key: 'exportSettings', kind: 'object', members: EXPORT_SETTINGS },
  { key: 'premiereSource', kind: 'object' },
  text('premiereRequestId'),
  { key: 'resolveOrigin', kind: 'object' },
  { key: 'finalCutOrigin', kind: 'object' },
  { key: 'transcription', kind: 'object', members: [text('model'), text('sourcePath'), text('sourceName')] },
  {
    key: 'transcriptionFailure',
    kind: 'object',
    members: [
      text('diagnosticJobId'), number('audioStream'), number('audioStreamCount'), text('language'), text('model'),
      text('category'), number('exitStatus'), text('occurredAt'), text('sourcePath'),
    ],
  },
  {
    key: 'storyRequest',
    kind: 'object',
    members: [text('clientJobId'), text('status'), text('startedAt'), text('serverJobId'), text('safeMessage'), text('detail')],
  },
  { key: 'alignmentCache', kind: 'object' },
];

const KIND_TEXT: Record<ShapeKind, string> = {
  text: 'text',
  number: 'a number',
  boolean: 'true or false',
  list: 'a list',
  object: 'an object',
  'object or null': 'an object',
};

export const OPENING_LEAD = 'This project cannot be opened: ';
export const SAVING_LEAD = 'This project cannot be saved: ';

/**
 * Null when the stored value holds a project this page can work with; otherwise the
 * sentence that says why not, after `lead` (opening's by default).
 */
export function storedDocumentProblem(stored: unknown, lead: string = OPENING_LEAD): string | null {
  if (!isRecord(stored)) return `${lead}project.json does not hold a project.`;
  const problem = shapeProblem(stored, DOCUMENT);
  if (!problem) return null;
  return problem.missing
    ? `${lead}project.json has no “${problem.path}”.`
    : `${lead}“${problem.path}” in project.json is not ${KIND_TEXT[problem.expected]}.`;
}
