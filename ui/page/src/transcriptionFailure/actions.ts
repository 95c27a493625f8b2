// The ways out of a failed transcription of the open project: run it again (on the same
// or another audio track), download a fresh speech model and run again, start a new
// interview from the same recording, and export the failed run's diagnostic report.
import { beginWork, showToast, toastError, type PageContext } from '../core';
import { importSource, interviewStore } from '../interview';
import type { ProjectDocument } from '../model';
import { projectCommands, projectRecordingPath } from '../project';
import {
  askModelStatus,
  defaultAudioStream,
  DEFAULT_SPEECH_MODEL,
  isDownloading,
  inspectMedia,
  installSpeechModel,
  isTranscribing,
  removeSpeechModel,
  runTranscription,
  selectSpeechModel,
  setDownloading,
  transcriptionStore,
  type MediaInspection,
} from '../transcription';
import { exportTranscriptionDiagnostics } from './commands';
import { recoveryState } from './state';

export const DIAGNOSTICS_SAVED_TEXT = 'Saved transcription diagnostics in this project’s exports folder.';

/** The open project's failure inspection when it is of this project's recording. */
export function trackInspection(document: ProjectDocument, inspection: MediaInspection | null): MediaInspection | null {
  const path = projectRecordingPath(document);
  return inspection !== null && path !== '' && inspection.path === path ? inspection : null;
}

/** The project a retry runs for: the open one, unless a panel of another project started it. */
interface RetriedProject {
  document: ProjectDocument;
  folder: string | null;
}

function stillOpen(context: PageContext, project: RetriedProject): RetriedProject {
  const open = context.store.get().project;
  return open && open.document.id === project.document.id ? open : project;
}

/**
 * Runs the failed transcription again, with `stream` or the failed run's audio track,
 * language and model, for `project` (the open one by default). Does nothing without a
 * recording or a project folder, or while any transcription runs; an error before the run
 * is shown in the toast. The run reports its own outcome through its project, the toast
 * and the panel; the page's choices of track, language and model follow it.
 */
export async function retryTranscription(
  context: PageContext,
  stream?: number,
  project: RetriedProject | null = context.store.get().project,
): Promise<void> {
  const recovery = recoveryState.of(context);
  if (!project || isTranscribing(context) || recovery.get().retrying) return;
  const { document, folder } = stillOpen(context, project);
  const path = projectRecordingPath(document);
  if (folder === null || path === '') return;
  recovery.update({ retrying: true });
  try {
    const inspection = await inspectMedia(context.shell, path);
    // The failed run's choices, else those of a run whose transcript was never stored.
    const earlier = document.transcriptionFailure ?? document.transcription;
    const audioStream = stream ?? earlier?.audioStream ?? defaultAudioStream(inspection.audioStreams) ?? 0;
    const language = earlier?.language ?? 'auto';
    const model = earlier?.model ?? (document.transcriberModel || DEFAULT_SPEECH_MODEL);
    // The page's own choices follow the retry whichever project is open: they are not
    // that project's files.
    interviewStore(context).update({ audioStream, language });
    selectSpeechModel(context, model === 'large-v3' ? 'large-v3' : 'large-v3-turbo');
    await runTranscription(context, inspection, document, folder, { audioStream, language, model });
  } catch (error) {
    toastError(context, error);
  } finally {
    recovery.update({ retrying: false });
  }
}

/**
 * Removes the failed run's speech model, downloads it afresh, asks its status and runs
 * the transcription again for the project whose panel was pressed, whichever project is
 * open by then. The download state stays on until that run has ended, so the download
 * banner shows and new interviews wait through the retry.
 */
export async function redownloadModel(context: PageContext): Promise<void> {
  const pressed = context.store.get().project;
  const failure = pressed?.document.transcriptionFailure;
  if (!pressed || !failure || isDownloading(context) || isTranscribing(context)) return;
  const model = failure.model;
  const endWork = beginWork(context, 'model-download');
  setDownloading(context, true, { bytes: 0, total: 0 });
  try {
    await removeSpeechModel(context.shell, model);
    await installSpeechModel(context.shell, model);
    const status = await askModelStatus(context, model);
    const state = context.store.get();
    if (state.project?.document.id === pressed.document.id || state.selectedModel === model) context.store.update({ modelStatus: status });
    await retryTranscription(context, undefined, pressed);
  } catch (error) {
    toastError(context, error);
  } finally {
    setDownloading(context, false);
    endWork();
  }
}

/** "Choose another audio track": inspects the recording, so the panel can offer its tracks. */
export async function inspectAudioTracks(context: PageContext): Promise<void> {
  const document = context.store.get().project?.document;
  const path = document ? projectRecordingPath(document) : '';
  if (path === '') return;
  try {
    transcriptionStore(context).update({ failureInspection: await inspectMedia(context.shell, path) });
  } catch (error) {
    toastError(context, error);
  }
}

/**
 * Opens the new-interview dialog at step 2 with the project's own recording, keeping the
 * dialog's other fields. What is made from there is a new project; this one keeps its failure.
 */
export async function chooseAnotherRecording(context: PageContext): Promise<void> {
  const path = context.store.get().project?.document.sourceMedia?.path;
  if (!path) return;
  const dialog = interviewStore(context);
  dialog.update({ premiereRequest: null });
  const imported = importSource(context, path);
  dialog.update({ open: true, step: 2 });
  await imported;
}

/** Copies the failed run's diagnostic report into the project's exports and shows it. */
export async function exportFailureDiagnostics(context: PageContext): Promise<void> {
  const open = context.store.get().project;
  const failure = open?.document.transcriptionFailure;
  if (!open || !failure || open.folder === null) return;
  try {
    const path = await exportTranscriptionDiagnostics(context.shell, failure.diagnosticJobId, open.folder);
    await projectCommands(context.shell).revealInFinder(path);
    showToast(context, DIAGNOSTICS_SAVED_TEXT);
  } catch (error) {
    toastError(context, error);
  }
}
