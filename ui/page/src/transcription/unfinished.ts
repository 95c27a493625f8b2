// A project whose first transcription never finished: the window closed or the page's
// process ended during the run, or the transcript's save failed. It has a recording, no
// transcript, no failure and no run going, so nothing on screen would ever move again; the
// failure panel offers the way on instead, with its own sentence. A record of a finished
// run beside a transcript without cues (left by a save that wrote only the document) counts
// as such a run too: the record claims a transcript that is not there.
import { useAppState } from '../core';
import { parseSrtCues, type OpenProject, type TranscriptionFailure } from '../model';
import { projectRecordingPath } from '../project';
import { DEFAULT_SPEECH_MODEL } from './model';
import { useTranscriptionState } from './state';

export const UNFINISHED_CATEGORY = 'unfinished';

/**
 * The failure the open project is shown with: its stored one, else the unfinished run it
 * stands for, else none. The unfinished one lives only on screen; a retry replaces it.
 */
export function shownFailure(project: OpenProject | null, runningProjects: readonly string[]): TranscriptionFailure | null {
  if (!project) return null;
  const { document } = project;
  if (document.transcriptionFailure) return document.transcriptionFailure;
  const unfinished =
    projectRecordingPath(document) !== '' &&
    !runningProjects.includes(document.id) &&
    parseSrtCues(project.srtText).length === 0;
  if (!unfinished) return null;
  const record = document.transcription;
  return {
    diagnosticJobId: '',
    audioStream: record?.audioStream ?? 0,
    audioStreamCount: 1,
    language: record?.language ?? 'auto',
    model: record?.model || document.transcriberModel || DEFAULT_SPEECH_MODEL,
    category: UNFINISHED_CATEGORY,
    occurredAt: document.updatedAt,
  };
}

/**
 * Whether the open project is shown with a failure. Only the answer is watched, so a screen
 * that asks renders again when it changes, not at every change of the project (a field
 * being typed into would be reset to the stored value).
 */
export function useFailureShown(): boolean {
  const running = useTranscriptionState((state) => state.runningProjects);
  return useAppState((state) => shownFailure(state.project, running) !== null);
}

/** The open project's shown failure, following its runs. */
export function useShownFailure(): TranscriptionFailure | null {
  const project = useAppState((state) => state.project);
  const running = useTranscriptionState((state) => state.runningProjects);
  return shownFailure(project, running);
}
