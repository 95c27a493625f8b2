// What the transcription side of the page listens to for the page's whole life (inside
// the shell only): download progress, the selected model's status, and the progress of
// the current run, whose listener follows the current job.
import { holdListener, valid, type PageContext } from '../core';
import { refreshModelStatus } from './model';
import { transcriptionStore, type CurrentTranscription } from './state';

const isCount = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value >= 0;

function listenToRun(context: PageContext, current: CurrentTranscription): () => void {
  const state = transcriptionStore(context);
  return holdListener(() =>
    context.shell.listen<unknown>('transcription-progress', (payload) => {
      const event = valid.objectOrEmpty.validate(payload);
      if (event.jobId !== state.get().currentTranscription?.jobId || event.jobId !== current.jobId) return;
      const patch: { stage?: string; percent?: number } = {};
      if (typeof event.stage === 'string') patch.stage = event.stage;
      if (typeof event.percent === 'number' && Number.isFinite(event.percent)) patch.percent = event.percent;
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
      context.shell.listen<unknown>('model-download-progress', (payload) => {
        const progress = valid.objectOrEmpty.validate(payload);
        if (isCount(progress.bytes) && isCount(progress.total)) state.update({ bytes: progress.bytes, total: progress.total });
      }),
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
