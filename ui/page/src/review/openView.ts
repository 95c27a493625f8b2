// The open project as the story model's range functions read it: its document and the
// cues of its transcript, parsed once per transcript text.
import { useMemo } from 'react';
import { useAppState } from '../core';
import { parseSrtCues, type Cue, type OpenProject, type OpenProjectView, type ProjectDocument } from '../model';

let lastText: string | undefined;
let lastCues: readonly Cue[] = [];

/** The cues of a transcript; the last text's cues are kept, so every edit does not parse again. */
export function cuesOf(srtText: string): readonly Cue[] {
  if (srtText !== lastText) {
    lastCues = parseSrtCues(srtText);
    lastText = srtText;
  }
  return lastCues;
}

export interface ProjectView extends OpenProjectView {
  document: ProjectDocument;
}

export function projectView(project: OpenProject): ProjectView {
  return { document: project.document, cues: cuesOf(project.srtText) };
}

/** The open project's view; null while none is open. A new view only when the project changes. */
export function useProjectView(): ProjectView | null {
  const project = useAppState((state) => state.project);
  return useMemo(() => (project ? projectView(project) : null), [project]);
}
