// A small open project for the export tests: a recording with a transcript of six cues
// and one complete version of three passages, played out of recording order.
import { createPageContext } from '../core';
import { fixedFreshness, memoryStorage } from '../core/testSupport';
import type { Cut, OpenProject, Plan, ProjectDocument, SourceMedia } from '../model';
import { defaultBrief, newProjectDocument } from '../project';
import { createFakeShell, type FakeShell } from '../shell/fakeShell';

export const RECORDING: SourceMedia = {
  path: '/media/Harbour talk.mov',
  name: 'Harbour talk.mov',
  durationSeconds: 30,
  width: 1280,
  height: 720,
  fps: 25,
  audioChannels: 2,
};

export const CUE_TEXTS = [
  'Speaker 1: We started in a garage.',
  'Nobody believed it would work.',
  'Speaker 2: Honestly, neither did I.',
  'Speaker 2:',
  'We sold the "first" one, at a loss.',
  'Then the orders came.',
];

/** Six cues of 2 s each, from 10 s on. */
export const SRT_TEXT = CUE_TEXTS.map(
  (text, i) => `${i + 1}\n00:00:${String(10 + 2 * i).padStart(2, '0')},000 --> 00:00:${String(12 + 2 * i).padStart(2, '0')},000\n${text}\n`,
).join('\n');

export function passage(id: string, startCue: number, endCue: number, quote: string, fields: Partial<Cut> = {}): Cut {
  return {
    id,
    name: `Passage ${id}`,
    startCueId: `cue-${startCue}`,
    endCueId: `cue-${endCue}`,
    quote,
    confidence: 1,
    notes: '',
    ...fields,
  };
}

export function version(id: string, cuts: Cut[], fields: Partial<Plan> = {}): Plan {
  return {
    id,
    title: `Story ${id}`,
    rationale: 'Garage to first sale.',
    storyBeats: [],
    cuts,
    createdAt: '2025-03-01T09:00:00.000Z',
    provider: 'manual',
    briefSnapshot: defaultBrief(),
    preciseCuts: false,
    ...fields,
  };
}

/** The sale first, then the garage and the doubt. */
export const STORY = version('v1', [
  passage('sale', 5, 6, 'We sold the "first" one, at a loss. Then the orders came.', { notes: 'The turn.' }),
  passage('garage', 1, 1, 'We started in a garage.'),
  passage('doubt', 2, 4, 'Nobody believed it would work. Honestly, neither did I.'),
]);

export function exportDocument(fields: Partial<ProjectDocument> = {}, media: SourceMedia | null | undefined = RECORDING): ProjectDocument {
  const document = newProjectDocument('Harbour Talk', media, 'transcript.srt', fixedFreshness('2025-02-01T08:00:00.000Z'));
  return { ...document, plans: [STORY], ...fields };
}

export function openProjectOf(document: ProjectDocument = exportDocument(), folder: string | null = '/projects/Harbour Talk'): OpenProject {
  return { document, folder, srtText: SRT_TEXT };
}

/** A page with the project open and a shell that answers what exports call. */
export function exportPage(project: OpenProject = openProjectOf()): { shell: FakeShell; context: ReturnType<typeof createPageContext> } {
  const shell = createFakeShell({
    save_project: (args: Record<string, unknown>) => args.existingFolder,
    save_project_export: (args: Record<string, unknown>) => `${String(args.folder)}/exports/${String(args.filename)}`,
    render_video: (args: Record<string, unknown>) => ({ path: args.outputPath, durationSeconds: 1 }),
    render_audio: (args: Record<string, unknown>) => ({ path: args.outputPath, durationSeconds: 1 }),
    reveal_in_finder: null,
    'plugin:fs|write_text_file': null,
  });
  const context = createPageContext(shell, memoryStorage(), fixedFreshness('2026-01-31T09:05:07.123Z'));
  context.store.update({ project, screen: 'review' });
  return { shell, context };
}
