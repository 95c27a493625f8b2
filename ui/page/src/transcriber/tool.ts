// The Transcriber tool's run of one file: its own state for as long as the tool is open,
// its own job id and progress listener, and the entry that the run keeps up to date
// whether the tool is still open or not.
import { beginWork, createStore, type PageContext, type SpeechModelId, type Store } from '../core';
import { chooseSourceFile, nameWithoutLastExtension } from '../interview';
import { formatClockMs, roundHalfUp } from '../model';
import { errorText } from '../shell';
import {
  askModelStatus,
  defaultAudioStream,
  downloadModel,
  inspectMedia,
  listenToTranscriptionProgress,
  transcribeLocalMedia,
  type MediaInspection,
  type TranscriptionProgress,
} from '../transcription';
import { completeEntry, reportEntryProgress, startEntry } from './entries';

export interface ToolState {
  file: MediaInspection | null;
  title: string;
  language: string;
  audioStream: number | null;
  quality: SpeechModelId;
  installed: boolean;
  running: boolean;
  stage: string;
  percent: number;
  elapsed: number;
  notice: string;
}

export function newToolState(): Store<ToolState> {
  return createStore<ToolState>({
    file: null,
    title: '',
    language: 'auto',
    audioStream: null,
    quality: 'large-v3-turbo',
    installed: false,
    running: false,
    stage: '',
    percent: 0,
    elapsed: 0,
    notice: '',
  });
}

export const qualityName = (quality: string): string => (quality === 'large-v3' ? 'More accurate' : 'Fast');

/** Whether the quality's model is installed; a failed question counts as not installed. */
export async function refreshInstalled(context: PageContext, tool: Store<ToolState>): Promise<void> {
  const { quality } = tool.get();
  let installed: boolean;
  try {
    installed = (await askModelStatus(context, quality)).modelInstalled;
  } catch {
    installed = false;
  }
  if (tool.get().quality === quality) tool.update({ installed });
}

/** Takes a chosen or dropped file: its inspection, its name as the title, its default track. */
export async function takeFile(context: PageContext, tool: Store<ToolState>, path: string): Promise<void> {
  try {
    const file = await inspectMedia(context.shell, path);
    tool.update({
      file,
      title: nameWithoutLastExtension(file.name),
      audioStream: defaultAudioStream(file.audioStreams),
      notice: '',
    });
  } catch (error) {
    tool.update({ notice: errorText(error) });
  }
}

export async function chooseFile(context: PageContext, tool: Store<ToolState>): Promise<void> {
  let path: string | null;
  try {
    path = await chooseSourceFile(context);
  } catch (error) {
    tool.update({ notice: errorText(error) });
    return;
  }
  if (path) await takeFile(context, tool, path);
}

function progressOf(event: TranscriptionProgress, jobId: string): { stage?: string; percent: number } | null {
  if (event.jobId !== jobId) return null;
  const percent = event.percent !== undefined ? roundHalfUp(event.percent) : 0;
  return event.stage !== undefined ? { stage: event.stage, percent } : { percent };
}

/**
 * The main button: transcribes the file into a new entry, or, while the quality's model
 * is not installed, asks for its download. Resolves when the run has ended.
 */
export async function transcribeInTool(context: PageContext, tool: Store<ToolState>): Promise<void> {
  const start = tool.get();
  if (!start.file || start.audioStream === null || start.title.trim() === '' || start.running) return;
  if (!start.installed) {
    void downloadModel(context, start.quality);
    tool.update({ notice: `Download ${qualityName(start.quality)} transcription, then try again.` });
    return;
  }

  const jobId = context.fresh.uuid();
  const name = nameWithoutLastExtension(start.title.trim());
  const endWork = beginWork(context, 'transcriber-tool');
  tool.update({ running: true, elapsed: 0, percent: 0, stage: 'Preparing audio', notice: '' });
  const ticking = setInterval(() => tool.update((state) => ({ elapsed: state.elapsed + 1 })), 1000);
  startEntry(context, {
    id: jobId,
    name,
    srt: '',
    status: 'transcribing',
    stage: 'Preparing audio',
    percent: 0,
    updatedAt: context.fresh.now(),
  });
  context.store.update({ screen: 'projects' });

  let stopListening = () => {};
  try {
    stopListening = await listenToTranscriptionProgress(context.shell, (payload) => {
      const progress = progressOf(payload, jobId);
      if (!progress) return;
      const stage = progress.stage ?? tool.get().stage;
      tool.update({ stage, percent: progress.percent });
      reportEntryProgress(context, jobId, stage, progress.percent);
    });
  } catch {
    // Without events the run still ends with its answer.
  }
  try {
    const result = await transcribeLocalMedia(context.shell, {
      path: start.file.path,
      language: start.language,
      audioStream: start.audioStream,
      model: start.quality,
      jobId,
    });
    tool.update({
      stage: 'Transcript ready',
      percent: 100,
      notice: `${formatClockMs(result.durationSeconds)} transcribed`,
    });
    completeEntry(context, jobId, name, result.srtText);
  } catch (error) {
    tool.update({ stage: 'Needs attention', notice: errorText(error) });
    // The entry keeps the percent the tool showed last, and stays unfinished for good.
    reportEntryProgress(context, jobId, 'Needs attention', tool.get().percent);
  } finally {
    stopListening();
    clearInterval(ticking);
    tool.update({ running: false });
    endWork();
  }
}
