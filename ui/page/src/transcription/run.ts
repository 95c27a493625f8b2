// A transcription run of a project's recording: start it, follow it, and leave its
// transcript or its failure in the project that started it.
import { beginWork, showToast, type PageContext } from '../core';
import { parseSrtCues, roundHalfUp, type ProjectDocument, type TranscriptionFailure, type TranscriptionRecord } from '../model';
import { saveWorkIntoProject } from '../project';
import { recordUsage } from '../service';
import { transcriptForClip } from './clipFilter';
import { transcribeLocalMedia } from './commands';
import { failureSentence, NO_SPEECH_FAILURE, parseTranscriptionFailure } from './failure';
import { defaultAudioStream, type MediaInspection } from './media';
import { setProjectRunning, setTranscribing, transcriptionStore } from './state';

export interface TranscriptionOverrides {
  audioStream?: number;
  language?: string;
  model?: string;
}

export const FAILURE_TOAST_LEAD = 'Transcription needs attention: ';

function withoutFailure(document: ProjectDocument): ProjectDocument {
  const { transcriptionFailure: _dropped, ...rest } = document;
  return rest as ProjectDocument;
}

/**
 * Transcribes the inspection's recording for the project stored in `folder`. Resolves
 * once the run has ended and its outcome is saved; it never rejects: the outcome shows
 * in the project, the toast and the transcription state.
 */
export async function runTranscription(
  context: PageContext,
  inspection: MediaInspection,
  document: ProjectDocument,
  folder: string,
  overrides: TranscriptionOverrides = {},
): Promise<void> {
  // The page stays busy until the run's outcome is saved, whatever other runs do meanwhile.
  const endWork = beginWork(context, 'transcription');
  try {
    await transcribeAndSave(context, inspection, document, folder, overrides);
  } finally {
    endWork();
  }
}

async function transcribeAndSave(
  context: PageContext,
  inspection: MediaInspection,
  document: ProjectDocument,
  folder: string,
  overrides: TranscriptionOverrides,
): Promise<void> {
  const jobId = context.fresh.uuid();
  const startedAt = Date.now();
  const audioStream = overrides.audioStream ?? defaultAudioStream(inspection.audioStreams) ?? 0;
  const language = overrides.language ?? 'auto';
  const model = overrides.model ?? context.store.get().selectedModel;
  const owner = { projectId: document.id, folder };
  const state = transcriptionStore(context);

  recordUsage(context, 'transcription_started', { mediaSeconds: roundHalfUp(inspection.durationSeconds) });
  setProjectRunning(context, document.id, true);
  setTranscribing(context, true, {
    currentTranscription: { jobId, projectId: document.id },
    stage: 'Preparing audio',
    percent: 0,
  });

  let saving: Promise<boolean>;
  try {
    const result = await transcribeLocalMedia(context.shell, { path: inspection.path, language, audioStream, model, jobId });
    const srtText = transcriptForClip(result.srtText, document.finalCutOrigin);
    if (parseSrtCues(srtText).length === 0) throw NO_SPEECH_FAILURE;

    recordUsage(context, 'transcription_finished', { durationMs: Date.now() - startedAt });
    const record: TranscriptionRecord = {
      sourcePath: inspection.path,
      sourceName: inspection.name,
      model,
      engineVersion: result.engineVersion,
      language,
      audioStream,
      durationSeconds: result.durationSeconds,
      createdAt: context.fresh.now(),
    };
    saving = saveWorkIntoProject(context, owner, (current) => ({ ...withoutFailure(current), transcription: record }), {
      srtText,
    });
  } catch (error) {
    const parsed: TranscriptionFailure = parseTranscriptionFailure(
      error,
      { diagnosticJobId: jobId, audioStream, audioStreamCount: inspection.audioStreams.length, language, model },
      context.fresh.now(),
    );
    // A recording without a picture leaves its project no path of its own: the failure
    // keeps it, so that the run can be tried again.
    const failure = document.sourceMediaPath === '' ? { ...parsed, sourcePath: inspection.path } : parsed;
    state.update({ failureInspection: inspection });
    recordUsage(context, 'transcription_failed', {
      durationMs: Date.now() - startedAt,
      reason: failure.category,
      exitStatus: failure.exitStatus ?? 0,
    });
    // The project keeps the transcript it has: a failed run leaves an empty one after
    // creation, and a failed retry must not wipe a transcript that exists.
    saving = saveWorkIntoProject(context, owner, (current) => ({ ...current, transcriptionFailure: failure }));
    showToast(context, FAILURE_TOAST_LEAD + failureSentence(failure));
  } finally {
    // A run that started later and still goes on keeps its progress shown. The shown run's
    // line ends with it: a run still going shows no progress of its own.
    const shown = state.get().currentTranscription?.jobId === jobId;
    setTranscribing(context, false, shown ? { currentTranscription: null, stage: '', percent: 0 } : {});
  }
  try {
    await saving;
  } finally {
    setProjectRunning(context, document.id, false);
  }
}
