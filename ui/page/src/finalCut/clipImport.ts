// Clips coming in from Final Cut Pro: a dropped or chosen clip becomes a new interview
// through the new-interview dialog, and "Locate recording" points a clip (in the dialog or
// of the open project) to its recording again.
import { setImportAlert, worksRunning, type PageContext } from '../core';
import { importSource, interviewStore, resetNewInterview, chooseSourceFile } from '../interview';
import type { ProjectDocument } from '../model';
import { saveProject, saveWorkIntoProject } from '../project';
import { errorText } from '../shell';
import { inspectMedia, type MediaInspection } from '../transcription';
import { isMediaAvailable } from './commands';
import { projectClip, type FinalCutOrigin } from './origin';
import { parseFcpxmlClip } from './readClip';
import { parseFcpTime } from './time';

export const WAIT_TEXT = 'Wait for the current interview to finish processing before starting another.';
export const CLIP_RECORDING_MISSING = 'Original recording unavailable. Choose Locate recording to continue.';
export const LOCATE_MISMATCH = 'This recording does not match the original duration, frame rate, or dimensions.';
/** Seconds a located recording may differ from the clip's asset. */
export const DURATION_TOLERANCE = 0.2;
/** Frames per second a located recording may differ from the clip's rate. */
export const FRAME_RATE_TOLERANCE = 0.01;

function processing(context: PageContext): boolean {
  return worksRunning(context.store.get(), 'transcription', 'story-request', 'refinement', 'timing') > 0;
}

/** Takes a dropped or chosen Final Cut Pro XML text into the new-interview dialog at step 2. */
export async function importFinalCutClip(context: PageContext, text: string): Promise<void> {
  try {
    if (processing(context)) throw new Error(WAIT_TEXT);
    const clip = parseFcpxmlClip(text);
    if (context.store.get().project) await saveProject(context);
    resetNewInterview(context);
    interviewStore(context).update({ finalCutClip: clip, name: clip.name, step: 2 });
    setImportAlert(context, '');
    if (!(await isMediaAvailable(context.shell, clip.path))) {
      setImportAlert(context, CLIP_RECORDING_MISSING);
      return;
    }
    await importSource(context, clip.path, clip);
  } catch (error) {
    setImportAlert(context, errorText(error));
  }
}

/** The clip Locate recording works on: the dialog's while it is open, else the open project's. */
function clipToLocate(context: PageContext): FinalCutOrigin | null {
  const dialog = interviewStore(context).get();
  if (dialog.open) return projectClip(dialog.finalCutClip ?? undefined);
  return projectClip(context.store.get().project?.document.finalCutOrigin);
}

/** Whether an inspected file is the clip's recording: duration, frame rate and size within tolerance. */
export function matchesClip(inspection: MediaInspection, clip: FinalCutOrigin): boolean {
  const media = inspection.sourceMedia;
  if (!media) return false;
  return (
    Math.abs(inspection.durationSeconds - clip.assetDuration) <= DURATION_TOLERANCE &&
    Math.abs(media.fps - 1 / parseFcpTime(clip.frameDuration)) <= FRAME_RATE_TOLERANCE &&
    media.width === clip.width &&
    media.height === clip.height
  );
}

/** The open document with its recording pointed at `path`; the word timing of the old one goes. */
function relinked(current: ProjectDocument, inspection: MediaInspection, path: string, located: FinalCutOrigin): ProjectDocument {
  const { alignmentCache: _dropped, ...kept } = current;
  return {
    ...kept,
    sourceMedia: inspection.sourceMedia,
    sourceMediaPath: path,
    finalCutOrigin: located,
    ...(kept.transcription ? { transcription: { ...kept.transcription, sourcePath: path } } : {}),
    exportSettings: { ...kept.exportSettings, sourcePath: path },
  };
}

/**
 * "Locate recording": the user picks the clip's recording, which must match it. The clip is
 * the one shown when the button was pressed; a project's relink goes into that project,
 * whichever is open by the time the recording has been inspected.
 */
export async function locateFinalCutRecording(context: PageContext): Promise<void> {
  const clip = clipToLocate(context);
  const intoDialog = interviewStore(context).get().open;
  const started = context.store.get().project;
  const path = await chooseSourceFile(context).catch((error: unknown) => {
    setImportAlert(context, errorText(error));
    return null;
  });
  if (!path || !clip) return;
  try {
    const inspection = await inspectMedia(context.shell, path);
    if (!matchesClip(inspection, clip)) throw new Error(LOCATE_MISMATCH);
    const located: FinalCutOrigin = { ...clip, path };
    if (intoDialog) {
      interviewStore(context).update({ finalCutClip: located });
      await importSource(context, path, located);
    } else if (started) {
      const owner = { projectId: started.document.id, folder: started.folder ?? '' };
      // A failed save is shown in the toast; the alert stays until the relink is stored.
      if (!(await saveWorkIntoProject(context, owner, (current) => relinked(current, inspection, path, located)))) return;
    }
    setImportAlert(context, '');
  } catch (error) {
    setImportAlert(context, errorText(error));
  }
}
