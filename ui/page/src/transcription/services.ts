// What the transcription side of the page listens to for the page's whole life (inside
// the shell only): download progress, the selected model's status, and the progress of
// the current run, whose listener follows the current job.
import { holdListener, type PageContext } from '../core';
import { listenToModelDownloadProgress, listenToTranscriptionProgress } from './commands';
import { refreshModelStatus } from './model';
import { transcriptionStore, type CurrentTranscription } from './state';

function listenToRun(context: PageContext, current: CurrentTranscription): () => void {
  const state = transcriptionStore(context);
  return holdListener(() =>
    listenToTranscriptionProgress(context.shell, (event) => {
      if (event.jobId !== state.get().currentTranscription?.jobId || event.jobId !== current.jobId) return;
      const patch: { stage?: string; percent?: number } = {};
      if (event.stage !== undefined) patch.stage = event.stage;
      if (event.percent !== undefined) patch.percent = event.percent;
      state.update(patch);
    }),
  );
}

/** Starts the page-lifetime listeners; the function returned stops them all. */
export function startTranscriptionServices(context: PageContext): () => void {
  if (!context.shell.insideShell) return () => {};
  const state = transcriptionStore(context);
  const stops: (() => void)[] = [];

  stops.push(
    holdListener(() =>
      listenToModelDownloadProgress(context.shell, ({ bytes, total }) => state.update({ bytes, total })),
    ),
  );

  let model = context.store.get().selectedModel;
  void refreshModelStatus(context);
  stops.push(
    context.store.subscribe(() => {
      const selected = context.store.get().selectedModel;
      if (selected === model) return;
      model = selected;
      void refreshModelStatus(context);
    }),
  );

  let current = state.get().currentTranscription;
  let stopRun = current ? listenToRun(context, current) : () => {};
  stops.push(
    state.subscribe(() => {
      const next = state.get().currentTranscription;
      if (next === current) return;
      current = next;
      stopRun();
      stopRun = current ? listenToRun(context, current) : () => {};
    }),
  );
  stops.push(() => stopRun());

  return () => {
    for (const stop of stops) stop();
  };
}
