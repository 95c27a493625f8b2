import { describe, expect, it } from 'vitest';
import { fixedFreshness } from '../core/testSupport';
import { manifestJson } from './document';
import { documentFromStored, openingView, repairStuckVersions } from './open';
import { readStoredDocument } from './storedShape';
import { DEFAULT_BRIEF_TEXT, DEFAULT_EXPORT_SETTINGS_TEXT, manifestHeadText } from './testSupport';

// What opening makes of a stored document, as the text the next write stores.
function opened(stored: Record<string, unknown>): string {
  expect(() => readStoredDocument(stored)).not.toThrow();
  return manifestJson(repairStuckVersions(documentFromStored(stored, fixedFreshness())));
}

const MILL_HEAD = (id: string) =>
  manifestHeadText({ schemaVersion: 7, id, name: 'Mill', createdAt: '2024-06-01T09:00:00.000Z', updatedAt: '2024-06-01T09:30:00.000Z', cutPaddingSeconds: 0 });

const COMPLETE_PLAN_TEXT = (id: string, title: string, provider: string) => `    {
      "id": "${id}",
      "title": "${title}",
      "rationale": "",
      "storyBeats": [],
      "createdAt": "2024-06-01T10:00:00.000Z",
      "provider": "${provider}",
      "preciseCuts": false,
      "cuts": [
        {
          "id": "c-1",
          "name": "Passage 1",
          "startCueId": "cue-1",
          "endCueId": "cue-2",
          "quote": "We closed the gates.",
          "confidence": 1,
          "notes": "Prepared sample"
        }
      ]
    }`;

const completePlan = {
  id: 'v-1',
  title: 'Version 1',
  rationale: '',
  storyBeats: [],
  createdAt: '2024-06-01T10:00:00.000Z',
  provider: 'manual',
  preciseCuts: false,
  cuts: [
    { id: 'c-1', name: 'Passage 1', startCueId: 'cue-1', endCueId: 'cue-2', quote: 'We closed the gates.', confidence: 1, notes: 'Prepared sample' },
  ],
};

const mill = (id: string, members: Record<string, unknown>) => ({
  schemaVersion: 7,
  id,
  name: 'Mill',
  createdAt: '2024-06-01T09:00:00.000Z',
  updatedAt: '2024-06-01T09:30:00.000Z',
  ...members,
});

describe('opening a stored document', () => {
  it.each([
    {
      name: 'an older document keeps its schema number and its incomplete brief, and gains the members it lacks',
      stored: {
        schemaVersion: 5,
        id: 'p-1',
        name: 'Harbour interview',
        createdAt: '2024-05-01T09:00:00.000Z',
        updatedAt: '2024-05-02T09:00:00.000Z',
        transcriptFile: 'transcript.srt',
        sourceMediaPath: '/media/harbour.mov',
        directorVision: '',
        brief: { editDescription: 'The day the harbour closed', subject: 'The day the harbour closed', targetDurationMinutes: 4 },
        plans: [],
        exportSettings: { fps: 25, paddingFrames: 5, sourcePath: '/media/harbour.mov' },
        transcription: { model: 'large-v3', sourcePath: '/media/harbour.mov' },
      },
      expected: `{
  "schemaVersion": 5,
  "id": "p-1",
  "name": "Harbour interview",
  "createdAt": "2024-05-01T09:00:00.000Z",
  "updatedAt": "2024-05-02T09:00:00.000Z",
  "transcriptFile": "transcript.srt",
  "sourceMediaPath": "/media/harbour.mov",
  "directorVision": "The day the harbour closed",
  "cutPaddingSeconds": 0.2,
  "leadingHandleSeconds": 0.1,
  "trailingHandleSeconds": 0.15,
  "preciseCuts": false,
  "transcriberModel": "large-v3",
  "brief": {
    "editDescription": "The day the harbour closed",
    "subject": "The day the harbour closed",
    "targetDurationMinutes": 4
  },
  "plans": [],
  "exports": [],
  "exportSettings": {
    "fps": 25,
    "audioChannels": 2,
    "sourceStartTimecode": "00:00:00:00",
    "sourcePath": "/media/harbour.mov",
    "sourceDuration": "",
    "paddingFrames": 5,
    "width": 1920,
    "height": 1080,
    "timelineOffsetSeconds": 0,
    "timelineOffsetTimecode": "00:00:00:00",
    "timelineOffsetFps": 25
  },
  "transcription": {
    "model": "large-v3",
    "sourcePath": "/media/harbour.mov"
  }
}`,
    },
    {
      name: 'a document without an id gets a fresh one; its export settings are the defaults, not the recording’s',
      stored: {
        schemaVersion: 6,
        name: 'Night shift',
        sourceMedia: { path: '/media/night.mp4', name: 'night.mp4', durationSeconds: 61.5, width: 3840, height: 2160, fps: 50, audioChannels: 1 },
        plans: [],
      },
      expected: `{
  "schemaVersion": 6,
  "id": "00000000-0000-4000-8000-000000000001",
  "name": "Night shift",
  "createdAt": "2025-03-01T10:00:00.000Z",
  "updatedAt": "2025-03-01T10:00:00.000Z",
  "transcriptFile": "transcript.srt",
  "sourceMediaPath": "/media/night.mp4",
  "sourceMedia": {
    "path": "/media/night.mp4",
    "name": "night.mp4",
    "durationSeconds": 61.5,
    "width": 3840,
    "height": 2160,
    "fps": 50,
    "audioChannels": 1
  },
  "directorVision": "",
  "cutPaddingSeconds": 0,
  "leadingHandleSeconds": 0.1,
  "trailingHandleSeconds": 0.15,
  "preciseCuts": true,
  "transcriberModel": "large-v3-turbo",
${DEFAULT_BRIEF_TEXT}
  "plans": [],
  "exports": [],
${DEFAULT_EXPORT_SETTINGS_TEXT}
}`,
    },
    {
      name: 'padding stored in frames at a frame rate of 0 is read at 25 frames per second',
      stored: {
        schemaVersion: 6,
        id: 'p-3',
        name: 'Ferry',
        createdAt: '2024-05-01T09:00:00.000Z',
        updatedAt: '2024-05-01T09:00:00.000Z',
        plans: [],
        exportSettings: { fps: 0, paddingFrames: 5 },
        curatorNote: 'kept as it is',
      },
      expected: `${manifestHeadText({ schemaVersion: 6, id: 'p-3', name: 'Ferry', createdAt: '2024-05-01T09:00:00.000Z', updatedAt: '2024-05-01T09:00:00.000Z', cutPaddingSeconds: 0.2 })}
  "plans": [],
  "exports": [],
  "exportSettings": {
    "fps": 0,
    "audioChannels": 2,
    "sourceStartTimecode": "00:00:00:00",
    "sourcePath": "",
    "sourceDuration": "",
    "paddingFrames": 5,
    "width": 1920,
    "height": 1080,
    "timelineOffsetSeconds": 0,
    "timelineOffsetTimecode": "00:00:00:00",
    "timelineOffsetFps": 25
  },
  "curatorNote": "kept as it is"
}`,
    },
    {
      name: 'a stuck "Preparing Version" is removed and recorded as a failed story request',
      stored: mill('p-4', {
        plans: [
          { id: 'v-2', title: 'Preparing Version 2…', rationale: '', storyBeats: [], cuts: [], createdAt: '2024-06-01T09:20:00.000Z', provider: 'openai', preciseCuts: true },
          completePlan,
        ],
      }),
      expected: `${MILL_HEAD('p-4')}
  "plans": [
${COMPLETE_PLAN_TEXT('v-1', 'Version 1', 'manual')}
  ],
  "exports": [],
${DEFAULT_EXPORT_SETTINGS_TEXT},
  "storyRequest": {
    "clientJobId": "v-2",
    "status": "failed",
    "startedAt": "2024-06-01T09:20:00.000Z",
    "safeMessage": "Orvane could not finish this story. Your transcript is ready—try again.",
    "detail": "A previous story request did not finish."
  }
}`,
    },
    {
      name: 'a version whose processing failed is removed and its failure text becomes the detail',
      stored: mill('p-5', {
        plans: [
          {
            ...completePlan,
            id: 'v-3',
            title: 'Version 1 · refined timing',
            processing: { stage: 'Timing words', percent: 40, failed: 'Word timing stopped: the recording is unavailable.' },
          },
          completePlan,
        ],
      }),
      expected: `${MILL_HEAD('p-5')}
  "plans": [
${COMPLETE_PLAN_TEXT('v-1', 'Version 1', 'manual')}
  ],
  "exports": [],
${DEFAULT_EXPORT_SETTINGS_TEXT},
  "storyRequest": {
    "clientJobId": "v-3",
    "status": "failed",
    "startedAt": "2024-06-01T10:00:00.000Z",
    "safeMessage": "Orvane could not finish this story. Your transcript is ready—try again.",
    "detail": "Word timing stopped: the recording is unavailable."
  }
}`,
    },
    {
      name: 'a stuck version leaves an existing story request as it was (placed after the fresh document’s members); an openai version without a trace stays',
      stored: mill('p-6', {
        storyRequest: { clientJobId: 'job-9', status: 'pending', startedAt: '2024-06-01T09:25:00.000Z' },
        plans: [
          { id: 'v-4', title: 'Preparing Version 3…', rationale: '', storyBeats: [], cuts: [], createdAt: '2024-06-01T09:25:00.000Z', provider: 'openai', preciseCuts: true },
          { ...completePlan, id: 'v-5', title: 'Version 2', provider: 'openai' },
        ],
      }),
      expected: `${MILL_HEAD('p-6')}
  "plans": [
${COMPLETE_PLAN_TEXT('v-5', 'Version 2', 'openai')}
  ],
  "exports": [],
${DEFAULT_EXPORT_SETTINGS_TEXT},
  "storyRequest": {
    "clientJobId": "job-9",
    "status": "pending",
    "startedAt": "2024-06-01T09:25:00.000Z"
  }
}`,
    },
  ])('$name', ({ stored, expected }) => {
    expect(opened(stored)).toBe(expected);
  });

  it.each([
    { exportSettings: { paddingFrames: 5, fps: 25 }, cutPaddingSeconds: 0.2 },
    { exportSettings: { paddingFrames: 12, fps: 50 }, cutPaddingSeconds: 0.24 },
    { exportSettings: {}, cutPaddingSeconds: 0 },
    { exportSettings: { paddingFrames: 5, fps: -30 }, cutPaddingSeconds: 0.2 },
    { exportSettings: { paddingFrames: 5, fps: 25 }, stored: 0.5, cutPaddingSeconds: 0.5 },
    { exportSettings: { paddingFrames: 5, fps: 25 }, stored: 'wide', cutPaddingSeconds: 0.2 },
  ])('padding frames $exportSettings with a stored padding of $stored open as $cutPaddingSeconds s', (row) => {
    const stored = { name: 'P', plans: [], exportSettings: row.exportSettings, cutPaddingSeconds: row.stored };
    expect(documentFromStored(stored, fixedFreshness()).cutPaddingSeconds).toBe(row.cutPaddingSeconds);
  });

  it.each([
    { stored: { transcriberModel: 'large-v3' }, model: 'large-v3' },
    { stored: { transcription: { model: 'large-v3' } }, model: 'large-v3' },
    { stored: {}, model: 'large-v3-turbo' },
  ])('the transcriber model of $stored is $model', ({ stored, model }) => {
    expect(documentFromStored({ name: 'P', ...stored }, fixedFreshness()).transcriberModel).toBe(model);
  });
});

describe('refusing a stored document whose members have the wrong types', () => {
  it.each([
    [[], 'This project cannot be opened: project.json does not hold a project.'],
    [{ plans: [] }, 'This project cannot be opened: project.json has no “name”.'],
    [{ name: 7 }, 'This project cannot be opened: “name” in project.json is not text.'],
    [{ name: 'P', plans: {} }, 'This project cannot be opened: “plans” in project.json is not a list.'],
    [{ name: 'P', plans: ['v'] }, 'This project cannot be opened: “plans[0]” in project.json is not an object.'],
    [{ name: 'P', plans: [{ cuts: [] }] }, 'This project cannot be opened: project.json has no “plans[0].title”.'],
    [{ name: 'P', plans: [{ title: 'V', cuts: [], processing: 'busy' }] }, 'This project cannot be opened: “plans[0].processing” in project.json is not an object.'],
    [{ name: 'P', plans: [{ title: 'V', cuts: [{ quote: 3 }] }] }, 'This project cannot be opened: “plans[0].cuts[0].quote” in project.json is not text.'],
    [{ name: 'P', plans: [{ title: 'V' }] }, 'This project cannot be opened: project.json has no “plans[0].cuts”.'],
    [{ name: 'P', exportSettings: { fps: '25' } }, 'This project cannot be opened: “exportSettings.fps” in project.json is not a number.'],
    [{ name: 'P', sourceMedia: 'clip.mov' }, 'This project cannot be opened: “sourceMedia” in project.json is not an object.'],
    [{ name: 'P', brief: { targetDurationMinutes: 'three' } }, 'This project cannot be opened: “brief.targetDurationMinutes” in project.json is not a number.'],
    [{ name: 'P', storyRequest: { status: 1 } }, 'This project cannot be opened: “storyRequest.status” in project.json is not text.'],
    [{ name: 'P', preciseCuts: 'yes' }, 'This project cannot be opened: “preciseCuts” in project.json is not true or false.'],
  ])('%j is refused', (stored, text) => {
    expect(() => readStoredDocument(stored)).toThrow(new Error(text));
  });

  it('a null recording, a null processing record and unknown members are accepted', () => {
    const stored = { name: 'P', sourceMedia: null, plans: [{ title: 'V', cuts: [], processing: null }], extra: [1] };
    expect(readStoredDocument(stored)).toEqual(stored);
  });
});

describe('where an opened document is shown', () => {
  it.each([
    { name: 'a failed request with complete versions', document: { storyRequest: { clientJobId: 'j', status: 'failed', startedAt: '' }, plans: [completePlan] }, screen: 'vision', expanded: ['v-1'] },
    { name: 'no complete version', document: { plans: [{ ...completePlan, provider: 'openai' }] }, screen: 'vision', expanded: [] },
    { name: 'complete versions, newest first', document: { plans: [{ ...completePlan, id: 'v-9', cuts: [] }, { ...completePlan, id: 'v-8' }, completePlan] }, screen: 'review', expanded: ['v-8'] },
  ])('$name: the $screen screen', ({ document, screen, expanded }) => {
    const view = openingView(documentFromStored({ name: 'P', ...document }, fixedFreshness()));
    expect(view.screen).toBe(screen);
    expect(view.expandedVersions).toEqual(expanded);
  });
});
