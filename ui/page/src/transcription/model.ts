// The page's view of the speech model: whether the selected model is installed, and its
// download with progress.
import { beginWork, toastError, type PageContext, type SpeechModelId, type TranscriptionStatus } from '../core';
import { askTranscriptionStatus, installSpeechModel } from './commands';
import { setDownloading, transcriptionStore } from './state';

export const DEFAULT_SPEECH_MODEL: SpeechModelId = 'large-v3-turbo';
/** The speech models a project can be transcribed with, as the model selects name them. */
export const SPEECH_MODEL_CHOICES: readonly { value: SpeechModelId; label: string }[] = [
  { value: 'large-v3-turbo', label: 'Fast' },
  { value: 'large-v3', label: 'Accurate' },
];
export const MODEL_READY_TEXT = 'Local transcriber is ready.';
export async function askModelStatus(context: PageContext, model: string = DEFAULT_SPEECH_MODEL): Promise<TranscriptionStatus> {
  return askTranscriptionStatus(context.shell, model);
}

/** Asks for the selected model's status and keeps it, unless the selection moved on meanwhile. */
export async function refreshModelStatus(context: PageContext): Promise<void> {
  const model = context.store.get().selectedModel;
  try {
    const status = await askModelStatus(context, model);
    if (context.store.get().selectedModel === model) context.store.update({ modelStatus: status });
  } catch {
    // The status stays as it was; the next change of model asks again.
  }
}

/**
 * Downloads a speech model (the selected one by default) and then keeps that model's
 * status until the selected model changes. Only one download runs at a time: a call
 * while one runs does nothing.
 */
export async function downloadModel(context: PageContext, model: string = context.store.get().selectedModel): Promise<void> {
  if (transcriptionStore(context).get().downloading) return;
  const endWork = beginWork(context, 'model-download');
  setDownloading(context, true, { bytes: 0, total: 0 });
  try {
    await installSpeechModel(context.shell, model);
    const status = await askModelStatus(context, model);
    context.store.update({ modelStatus: status, toast: MODEL_READY_TEXT });
  } catch (error) {
    toastError(context, error);
  } finally {
    setDownloading(context, false);
    endWork();
  }
}

/** The selected model for the model selects: the page-wide value, and its status asked anew. */
export function selectSpeechModel(context: PageContext, model: SpeechModelId): void {
  if (context.store.get().selectedModel === model) return;
  context.store.update({ selectedModel: model, modelStatus: null });
}
