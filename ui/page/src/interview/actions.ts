// The new-interview flow: opening the dialog, taking a chosen or dropped file into it,
// and creating the project with its first transcription.
import { perPage, setImportAlert, showToast, toastError, type PageContext } from '../core';
import { parseSrtCues, parseTimecode, roundHalfUp } from '../model';
import { projectCommands, rememberRecentProject, writeDocument } from '../project';
import { recordUsage } from '../service';
import { errorText } from '../shell';
import { defaultAudioStream, inspectMedia, runTranscription, selectSpeechModel } from '../transcription';
import { acceptPremiereRequest } from './commands';
import { clipFrameRate, interviewEditorBridge } from './editorBridge';
import { interviewDocument } from './newDocument';
import type { FinalCutClip } from './records';
import { hasExtension, importKind, isBlank, nameWithoutLastExtension } from './rules';
import { interviewStore, resetState } from './state';

export const SOURCE_FILTER_NAME = 'Interview media, transcript or Final Cut XML';
export const SOURCE_EXTENSIONS = [
  'fcpxml', 'srt', 'wav', 'mp3', 'm4a', 'aac', 'flac', 'aiff', 'aif', 'ogg', 'mov', 'mp4', 'm4v', 'mxf', 'mkv', 'webm',
];
export const NO_CUES_TEXT = 'That transcript has no usable timestamped lines.';
export const CLIP_MISMATCH_TEXT = 'Original media does not match the imported clip timing. Locate the original recording.';
export const SUPPORTED_SUFFIX = ' Supported: SRT, MOV, MP4, WAV, MP3, M4A, FLAC, AIFF, OGG, MXF, MKV, WEBM.';
export const TIMECODE_TEXT = 'Enter timecode as HH:MM:SS:FF.';
export const ONE_FILE_TEXT = 'Choose one recording for each project.';

/** The open-file dialog for one interview source; null when cancelled. */
export function chooseSourceFile(context: PageContext): Promise<string | null> {
  return context.shell.openDialog({ filters: [{ name: SOURCE_FILTER_NAME, extensions: SOURCE_EXTENSIONS }] });
}

/** Empties the dialog (and the import alert) and opens it at step 1. */
export function resetNewInterview(context: PageContext): void {
  const store = interviewStore(context);
  const { creating, projectMenuPlace } = store.get();
  store.update({ ...resetState(), creating, projectMenuPlace });
  setImportAlert(context, '');
  const open = context.store.get().project;
  selectSpeechModel(context, open?.document.transcriberModel === 'large-v3' ? 'large-v3' : 'large-v3-turbo');
  store.update({ open: true });
}

// Each import gets a number; the answer of an import that a later one overtook is dropped,
// so the dialog never shows one file while holding another's inspection.
const importTickets = perPage(() => ({ latest: 0 }));

/** Takes a recording, a SubRip file or a Final Cut Pro XML file into the dialog. */
export async function importSource(context: PageContext, path: string, clip?: FinalCutClip): Promise<void> {
  const store = interviewStore(context);
  const tickets = importTickets(context.store);
  const ticket = ++tickets.latest;
  const overtaken = () => tickets.latest !== ticket;

  store.update({ premiereRequest: null, sample: false });
  try {
    if (hasExtension(path, '.fcpxml')) {
      const text = await context.shell.readTextFile(path);
      if (overtaken()) return;
      await interviewEditorBridge()?.importFinalCutClip(context, text);
      return;
    }
    if (!clip) store.update({ finalCutClip: null });
    if (hasExtension(path, '.srt')) {
      const text = await context.shell.readTextFile(path);
      if (overtaken()) return;
      if (parseSrtCues(text).length === 0) throw new Error(NO_CUES_TEXT);
      store.update({ sourcePath: path, transcriptText: text, inspection: null, audioStream: null });
      return;
    }
    const inspection = await inspectMedia(context.shell, path);
    if (overtaken()) return;
    let frameRate = inspection.sourceMedia?.fps ?? 25;
    if (clip) {
      frameRate = clipFrameRate(clip.frameDuration);
      if (
        !inspection.sourceMedia ||
        !(Math.abs(inspection.durationSeconds - clip.assetDuration) <= 0.2) ||
        !(Math.abs(inspection.sourceMedia.fps - frameRate) <= 0.01)
      ) {
        throw new Error(CLIP_MISMATCH_TEXT);
      }
    }
    const { name } = store.get();
    store.update({
      sourcePath: path,
      inspection,
      transcriptText: '',
      audioStream: defaultAudioStream(inspection.audioStreams),
      frameRate,
      ...(isBlank(name) ? { name: nameWithoutLastExtension(inspection.name) } : {}),
    });
  } catch (error) {
    if (overtaken()) return;
    const text = errorText(error);
    store.update({ sourcePath: null, inspection: null });
    setImportAlert(context, text);
    showToast(context, text + SUPPORTED_SUFFIX);
  }
}

/** The picked recording or transcript, or null when none was picked (a failure goes to the toast). */
async function pickSource(context: PageContext): Promise<string | null> {
  try {
    return await chooseSourceFile(context);
  } catch (error) {
    toastError(context, error);
    return null;
  }
}

/** The projects screen's choose button: a chosen file opens the dialog at step 2 with it. */
export async function chooseFromProjectsScreen(context: PageContext): Promise<void> {
  const path = await pickSource(context);
  if (!path) return;
  resetNewInterview(context);
  interviewStore(context).update({ step: 2 });
  await importSource(context, path);
}

/** The dialog's file button: another file replaces the editor requests that opened the dialog. */
export async function chooseInterviewFile(context: PageContext): Promise<void> {
  const path = await pickSource(context);
  if (!path) return;
  interviewStore(context).update({ premiereRequest: null, resolveRequest: null });
  await importSource(context, path);
}

/** Files dropped while the dialog is open at step 2: exactly one is taken. */
export function dropIntoDialog(context: PageContext, paths: readonly string[]): void {
  if (paths.length > 1) {
    showToast(context, ONE_FILE_TEXT);
    return;
  }
  const [path] = paths;
  if (path !== undefined) void importSource(context, path);
}

/**
 * A folder whose creation failed half-way (the Premiere acceptance or the clip's XML) goes
 * to the Trash, so that no unlisted project stays behind and trying again makes the same
 * name. When even that fails, the project is listed so that it can be opened.
 */
async function removeHalfMade(context: PageContext, folder: string, name: string): Promise<void> {
  try {
    await projectCommands(context.shell).moveProjectToTrash(folder);
  } catch {
    rememberRecentProject(context, { name, path: folder, openedAt: context.fresh.now() });
  }
}

/**
 * "Create interview": writes the new project folder, makes it the open project and starts
 * its first transcription without waiting for it. Presses while a creation runs are
 * ignored, so one press makes one folder. Errors go to the import alert.
 */
export async function createInterview(context: PageContext): Promise<void> {
  const store = interviewStore(context);
  const choices = store.get();
  if (isBlank(choices.name) || choices.sourcePath === null || choices.creating) return;
  if (parseTimecode(choices.timecodeOffset, choices.frameRate) === undefined) {
    showToast(context, TIMECODE_TEXT);
    return;
  }
  store.update({ creating: true });
  let halfMade: { folder: string; name: string } | null = null;
  try {
    const commands = projectCommands(context.shell);
    const document = interviewDocument(choices, context.store.get().selectedModel, context.fresh);
    const { folder, digest } = await writeDocument(context, { folder: null, document, srtText: choices.transcriptText });
    halfMade = { folder, name: document.name };
    const { inspection } = choices;
    recordUsage(context, 'import_ready', {
      importKind: importKind({
        finalCutClip: choices.finalCutClip !== null,
        premiereRequest: choices.premiereRequest !== null,
        inspection,
        transcriptOnly: inspection === null,
      }),
      mediaSeconds: inspection ? roundHalfUp(inspection.durationSeconds) : 0,
      fps: roundHalfUp(choices.frameRate),
      audioStreams: inspection ? inspection.audioStreams.length : 0,
    });
    if (choices.premiereRequest) {
      await acceptPremiereRequest(context.shell, choices.premiereRequest.jobId);
    }
    if (choices.finalCutClip) await commands.writeProjectExport(folder, 'source.fcpxml', choices.finalCutClip.xml);
    halfMade = null;

    const sampleId = choices.sample ? document.plans[0]?.id : undefined;
    context.store.update({
      project: { document, folder, srtText: choices.transcriptText, storedDigest: digest },
      // The target length field stays as the user left it.
      visionText: '',
      expandedVersions: sampleId ? [sampleId] : [],
      screen: choices.sample ? 'review' : 'vision',
    });
    store.update({ open: false });
    rememberRecentProject(context, { name: document.name, path: folder, openedAt: context.fresh.now() });

    if (inspection && !choices.sample) {
      // The run reads the dialog's track and language as they are now.
      const { audioStream, language } = store.get();
      void runTranscription(context, inspection, document, folder, {
        ...(audioStream === null ? {} : { audioStream }),
        language,
      });
    }
  } catch (error) {
    if (halfMade) await removeHalfMade(context, halfMade.folder, halfMade.name);
    setImportAlert(context, errorText(error));
  } finally {
    store.update({ creating: false });
  }
}
