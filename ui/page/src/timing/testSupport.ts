// Test support for precise timing: a transcript with the words spoken in it, a project
// made from a recording of it, and a native side that aligns requested spans by those
// words (padded and merged as the native job does).
import type { PageContext } from '../core';
import { parseSrtCues, sourceSeconds, type AlignmentWord, type Plan, type ProjectDocument } from '../model';
import { newProjectDocument, projectCommands } from '../project';
import type { FakeShell } from '../shell/fakeShell';

export const RECORDING = '/media/Harbour interview.mov';

export const FOUR_CUES =
  '1\n00:00:01,000 --> 00:00:03,000\nWe started in a garage.\n\n' +
  '2\n00:00:03,000 --> 00:00:05,000\nNobody believed it would work.\n\n' +
  '3\n00:00:08,000 --> 00:00:10,000\nThen the first order came in.\n\n' +
  '4\n00:00:10,000 --> 00:00:12,000\nWe shipped it that night.\n';

/** Each cue's words spoken evenly from 0.2 s after its start to 0.3 s before its end. */
export function spokenWords(srtText: string = FOUR_CUES): AlignmentWord[] {
  return parseSrtCues(srtText).flatMap((cue) => {
    const texts = cue.text.split(' ');
    const from = cue.start + 0.2;
    const step = (cue.end - 0.3 - from) / texts.length;
    return texts.map((text, index) => ({
      text,
      start: sourceSeconds(Math.round((from + index * step) * 1000) / 1000),
      end: sourceSeconds(Math.round((from + (index + 1) * step) * 1000) / 1000),
      confidence: 0.9,
    }));
  });
}

/** A project made from a transcribed recording, stored through the fake disk; precise cuts on. */
export async function storedTimedProject(
  context: PageContext,
  name = 'Harbour interview',
  srtText = FOUR_CUES,
  changes: Partial<ProjectDocument> = {},
): Promise<{ document: ProjectDocument; folder: string; srtText: string }> {
  const media = { path: RECORDING, name: 'Harbour interview.mov', durationSeconds: 20, width: 1920, height: 1080, fps: 25, audioChannels: 2 };
  const document: ProjectDocument = {
    ...newProjectDocument(name, media, undefined, context.fresh),
    transcription: {
      sourcePath: RECORDING,
      sourceName: media.name,
      model: 'large-v3',
      engineVersion: 'whisper.cpp',
      language: 'en',
      audioStream: 1,
      durationSeconds: 20,
      createdAt: context.fresh.now(),
    },
    ...changes,
  };
  const folder = await projectCommands(context.shell).writeProject({ existingFolder: null, projectName: name, document, srtText });
  return { document, folder, srtText };
}

/** A version of complete passages over the given cue spans (quotes are the cues' texts). */
export function versionOf(id: string, spans: [string, string][], srtText = FOUR_CUES, preciseCuts = true): Plan {
  const cues = parseSrtCues(srtText);
  const textOf = (from: string, to: string) => {
    const first = cues.findIndex((cue) => cue.id === from);
    const last = cues.findIndex((cue) => cue.id === to);
    return cues.slice(first, last + 1).map((cue) => cue.text).join(' ');
  };
  return {
    id,
    title: `Version ${id}`,
    rationale: '',
    storyBeats: [],
    cuts: spans.map(([startCueId, endCueId], index) => ({
      id: `${id}-cut-${index + 1}`,
      name: `Passage ${index + 1}`,
      startCueId,
      endCueId,
      quote: textOf(startCueId, endCueId),
      confidence: 0.9,
      notes: '',
    })),
    createdAt: '2025-03-01T09:00:00.000Z',
    provider: 'openai',
    briefSnapshot: newProjectDocument('x').brief,
    editorialTrace: { passages: spans.map(([from]) => from) },
    preciseCuts,
  };
}

/**
 * Answers align_local_audio with the spoken words that lie inside the requested ranges
 * padded by 0.75 s, as the native side does; `fail` makes it reject with that text.
 */
export function alignByWords(shell: FakeShell, words: AlignmentWord[] = spokenWords(), fail?: string): void {
  shell.answer('align_local_audio', (args: Record<string, unknown>) => {
    if (fail !== undefined) return Promise.reject(fail);
    const request = args.request as { sourcePath: string; audioStream: number; language: string; model: string; ranges: { start: number; end: number }[] };
    const inside = words.filter((word) =>
      request.ranges.some((range) => word.start >= Math.max(0, range.start - 0.75) && word.end <= range.end + 0.75),
    );
    return {
      version: 'whisper-token-v1',
      sourcePath: request.sourcePath,
      audioStream: request.audioStream,
      language: request.language,
      model: request.model,
      words: inside,
      createdAt: '1740823200',
    };
  });
}
