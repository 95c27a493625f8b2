// The shape check of a stored project.json. A document written by hand or by a broken
// build can hold members of the wrong type; such a document is refused with a sentence
// that names the member, instead of failing somewhere inside a screen later (and again
// every time the recent entry is chosen).

type Kind = 'text' | 'number' | 'boolean' | 'list' | 'object' | 'object or null';

interface Rule {
  key: string;
  kind: Kind;
  required?: boolean;
  /** Rules for the members of an object, or for each element of a list of objects. */
  members?: Rule[];
}

const text = (key: string, required = false): Rule => ({ key, kind: 'text', required });
const number = (key: string): Rule => ({ key, kind: 'number' });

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
  { key: 'transcriptionFailure', kind: 'object' },
  {
    key: 'storyRequest',
    kind: 'object',
    members: [text('clientJobId'), text('status'), text('startedAt'), text('serverJobId'), text('safeMessage'), text('detail')],
  },
  { key: 'alignmentCache', kind: 'object' },
];

const KIND_TEXT: Record<Kind, string> = {
  text: 'text',
  number: 'a number',
  boolean: 'true or false',
  list: 'a list',
  object: 'an object',
  'object or null': 'an object',
};

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function hasKind(value: unknown, kind: Kind): boolean {
  switch (kind) {
    case 'text':
      return typeof value === 'string';
    case 'number':
      return typeof value === 'number' && Number.isFinite(value);
    case 'boolean':
      return typeof value === 'boolean';
    case 'list':
      return Array.isArray(value);
    case 'object':
      return isPlainObject(value);
    case 'object or null':
      return value === null || isPlainObject(value);
    default: {
      const unreachable: never = kind;
      return unreachable;
    }
  }
}

const LEAD = 'This project cannot be opened: ';

function checkMembers(record: Record<string, unknown>, rules: Rule[], where: string): string | null {
  for (const rule of rules) {
    const path = where === '' ? rule.key : `${where}.${rule.key}`;
    const value = record[rule.key];
    if (value === undefined) {
      if (rule.required) return `${LEAD}project.json has no “${path}”.`;
      continue;
    }
    if (!hasKind(value, rule.kind)) return `${LEAD}“${path}” in project.json is not ${KIND_TEXT[rule.kind]}.`;
    if (!rule.members) continue;
    if (Array.isArray(value)) {
      for (const [index, element] of value.entries()) {
        const elementPath = `${path}[${index}]`;
        if (!isPlainObject(element)) return `${LEAD}“${elementPath}” in project.json is not an object.`;
        const problem = checkMembers(element, rule.members, elementPath);
        if (problem) return problem;
      }
    } else if (isPlainObject(value)) {
      const problem = checkMembers(value, rule.members, path);
      if (problem) return problem;
    }
  }
  return null;
}

/** Null when the stored value can be opened; otherwise the sentence that says why not. */
export function storedDocumentProblem(stored: unknown): string | null {
  if (!isPlainObject(stored)) return `${LEAD}project.json does not hold a project.`;
  return checkMembers(stored, DOCUMENT, '');
}
