// Fixtures for the tests of the review screens and passage editing: a transcript of
// evenly spaced cues, passages and versions over it, and a rendered page with the project
// open, its saves landing in a fake project folder.
import { act, render } from '@testing-library/react';
import { createElement } from 'react';
import { App } from '../App';
import type { Screen } from '../core';
import { formatSrtTime, type Cut, type Plan, type ProjectDocument } from '../model';
import { newProjectDocument } from '../project';
import { settle, testPage } from '../transcription/testSupport';

export const FOLDER = '/projects/Harbour';
export const RECORDING = '/media/Harbour interview.mov';

/** Cue n runs from 3(n−1) s to 3(n−1) + 2 s, so passages on different cues never touch. */
export function transcript(count: number): string {
  const blocks = Array.from({ length: count }, (_, index) => {
    const start = 3 * index;
    return `${index + 1}\n${formatSrtTime(start)} --> ${formatSrtTime(start + 2)}\nLine ${index + 1} of the harbour story.`;
  });
  return `${blocks.join('\n\n')}\n`;
}

export function cut(id: string, firstCue: number, lastCue = firstCue, extra: Partial<Cut> = {}): Cut {
  const quote = Array.from({ length: lastCue - firstCue + 1 }, (_, k) => `Line ${firstCue + k} of the harbour story.`).join(' ');
  return { id, name: id, startCueId: `cue-${firstCue}`, endCueId: `cue-${lastCue}`, quote, confidence: 1, notes: '', ...extra };
}

export function version(id: string, title: string, cuts: Cut[], extra: Partial<Plan> = {}): Plan {
  return {
    id,
    title,
    rationale: '',
    storyBeats: [],
    cuts,
    createdAt: '2025-03-01T09:00:00.000Z',
    provider: 'manual',
    briefSnapshot: newProjectDocument('x').brief,
    preciseCuts: false,
    ...extra,
  };
}

export interface ReviewPageOptions {
  plans?: Plan[];
  srtText?: string;
  document?: Partial<ProjectDocument>;
  screen?: Screen;
  /** Versions shown expanded; the newest when not given. */
  expanded?: string[];
  visionText?: string;
  /** Further command answers, in place before the page first renders. */
  answers?: Record<string, unknown>;
}

/** The whole page with a project open on the review screen (or the given one). */
export async function reviewPage(options: ReviewPageOptions = {}) {
  const page = testPage({ transcription_status: () => ({ modelInstalled: true }), ...options.answers });
  const media = { path: RECORDING, name: 'Harbour interview.mov', durationSeconds: 600, width: 1920, height: 1080, fps: 25, audioChannels: 2 };
  const document: ProjectDocument = {
    ...newProjectDocument('Harbour', media, undefined, page.context.fresh),
    plans: options.plans ?? [],
    ...options.document,
  };
  const plans = options.plans ?? [];
  page.store.update({
    project: { document, folder: FOLDER, srtText: options.srtText ?? transcript(20) },
    screen: options.screen ?? 'review',
    expandedVersions: options.expanded ?? (plans[0] ? [plans[0].id] : []),
    visionText: options.visionText ?? '',
    // Past Getting started, which a first start opens over the page.
    personalisation: { version: 1, completed: true, platforms: ['recording'], sources: [] },
  });
  render(createElement(App, { context: page.context }));
  await act(settle);
  return {
    ...page,
    /** The document as the last save wrote it. */
    saved: () => page.disk.folders.get(FOLDER)?.document as unknown as ProjectDocument | undefined,
    saves: () => page.shell.callsOf('save_project').length,
    open: () => page.store.get().project!.document,
  };
}
