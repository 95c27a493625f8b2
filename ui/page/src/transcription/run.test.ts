import { afterEach, describe, expect, it, vi } from 'vitest';
import { isBusy, worksRunning, type PageContext } from '../core';
import { storedClip } from '../finalCut/testSupport';
import { newProjectDocument, projectCommands } from '../project';
import { holdServiceCredential, readUsageQueue } from '../service';
import { registerClipTranscriptFilter } from './clipFilter';
import { downloadModel } from './model';
import { runTranscription } from './run';
import { startTranscriptionServices } from './services';
import { transcriptionStore } from './state';
import { audioStream, recordingInspection, scriptedRuns, settle, testPage, TWO_CUES } from './testSupport';

async function openStoredProject(context: PageContext, extra: Record<string, unknown> = {}) {
  const document = { ...newProjectDocument('Harbour', recordingInspection().sourceMedia, undefined, context.fresh), ...extra };
  const folder = await projectCommands(context.shell).writeProject({ existingFolder: null, projectName: 'Harbour', document, srtText: '' });
  context.store.update({ project: { document, folder, srtText: '' } });
  return { document, folder };
}

afterEach(async () => {
  registerClipTranscriptFilter(null);
  localStorage.clear();
  await settle();
});

describe('a run', () => {
  it('sends the track, language and model it was given, else the default track, "auto" and the selected model', async () => {
    const { shell, context, store } = testPage();
    const runs = scriptedRuns(shell);
    const project = await openStoredProject(context);
    const inspection = recordingInspection('/media/two.mov', [audioStream(1), audioStream(2, 2, true)]);
    store.update({ selectedModel: 'large-v3' });
    void runTranscription(context, inspection, project.document, project.folder);
    void runTranscription(context, inspection, project.document, project.folder, { audioStream: 1, language: 'nl', model: 'large-v3-turbo' });
    await settle();
    expect(runs.map((run) => run.args)).toEqual([
      { path: '/media/two.mov', language: 'auto', audioStream: 2, model: 'large-v3', jobId: '00000000-0000-4000-8000-000000000002' },
      { path: '/media/two.mov', language: 'nl', audioStream: 1, model: 'large-v3-turbo', jobId: '00000000-0000-4000-8000-000000000003' },
    ]);
  });

  it('follows only the current job’s progress; a stage alone keeps the last percent', async () => {
    const { shell, context } = testPage();
    const stop = startTranscriptionServices(context);
    const runs = scriptedRuns(shell);
    const project = await openStoredProject(context);
    const state = transcriptionStore(context);
    void runTranscription(context, recordingInspection(), project.document, project.folder);
    await settle();
    const jobId = String(runs[0]!.args.jobId);
    expect(state.get()).toMatchObject({ transcribing: true, stage: 'Preparing audio', percent: 0, currentTranscription: { jobId, projectId: project.document.id } });

    shell.emit('transcription-progress', { jobId, percent: 42, stage: 'Transcribing' });
    shell.emit('transcription-progress', { jobId: 'another-run', percent: 90, stage: 'Saving transcript' });
    shell.emit('transcription-progress', { jobId, stage: 'Saving transcript' });
    expect(state.get()).toMatchObject({ stage: 'Saving transcript', percent: 42 });

    await runs[0]!.succeed();
    expect(state.get()).toMatchObject({ transcribing: false, currentTranscription: null });
    expect(shell.listenerCount('transcription-progress')).toBe(0);
    stop();
  });

  it('counts elapsed seconds from when transcribing turns on', async () => {
    vi.useFakeTimers();
    try {
      const { shell, context } = testPage();
      shell.answer('transcribe_local_media', () => new Promise(() => {}));
      const document = newProjectDocument('Harbour', null, undefined, context.fresh);
      void runTranscription(context, recordingInspection(), document, '/projects/Harbour');
      await vi.advanceTimersByTimeAsync(65_000);
      expect(transcriptionStore(context).get().elapsed).toBe(65);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a Final Cut Pro clip whose range holds no block ends as "no-speech" with exit status 0', async () => {
    const { shell, disk, context, store } = testPage();
    registerClipTranscriptFilter(() => '');
    const runs = scriptedRuns(shell);
    const project = await openStoredProject(context, { finalCutOrigin: storedClip({ rangeStart: 100, rangeDuration: 5 }) });
    const run = runTranscription(context, recordingInspection(), project.document, project.folder);
    await settle();
    await runs[0]!.succeed(TWO_CUES);
    await run;
    expect(store.get().toast).toBe('Transcription needs attention: No speech was found in this recording.');
    expect(disk.folders.get(project.folder)!.document.transcriptionFailure).toMatchObject({ category: 'no-speech', exitStatus: 0 });
    expect(transcriptionStore(context).get().failureInspection).toEqual(recordingInspection());
  });

  it('a successful retry removes the failure and writes the transcript', async () => {
    const { shell, disk, context } = testPage();
    const runs = scriptedRuns(shell);
    const earlier = { diagnosticJobId: 'old', audioStream: 1, audioStreamCount: 1, language: 'auto', model: 'large-v3-turbo', category: 'audio', occurredAt: 'x' };
    const project = await openStoredProject(context, { transcriptionFailure: earlier });
    const run = runTranscription(context, recordingInspection(), project.document, project.folder, { audioStream: 1, language: 'en', model: 'large-v3' });
    await settle();
    await runs[0]!.succeed();
    await run;
    const stored = disk.folders.get(project.folder)!;
    expect(stored.document).not.toHaveProperty('transcriptionFailure');
    expect(Object.keys(stored.document.transcription as object)).toEqual([
      'sourcePath', 'sourceName', 'model', 'engineVersion', 'language', 'audioStream', 'durationSeconds', 'createdAt',
    ]);
    expect(stored.document.transcription).toMatchObject({ sourceName: 'Interview.final.mov', model: 'large-v3', language: 'en', engineVersion: 'whisper.cpp', durationSeconds: 62.4 });
    expect(stored.srtText).toBe(TWO_CUES);
  });

  it('records its usage events while the user shares usage data', async () => {
    vi.spyOn(globalThis, 'fetch').mockRejectedValue(new Error('offline'));
    const { shell, context } = testPage();
    holdServiceCredential(context, { token: 't', analyticsConsent: true });
    const runs = scriptedRuns(shell);
    const project = await openStoredProject(context);
    const first = runTranscription(context, recordingInspection(), project.document, project.folder);
    const second = runTranscription(context, recordingInspection(), project.document, project.folder);
    await settle();
    await runs[0]!.succeed();
    await runs[1]!.fail('OV_TRANSCRIPTION_FAILURE|runtime|unknown|x');
    await Promise.all([first, second]);
    const events = readUsageQueue(context.storage).map((event) => ({ name: event.name, data: event.data }));
    expect(events.map((event) => event.name)).toEqual(['transcription_started', 'transcription_started', 'transcription_finished', 'transcription_failed']);
    expect(events[0]!.data).toEqual({ mediaSeconds: 62 });
    expect(events[3]!.data).toMatchObject({ reason: 'runtime', exitStatus: 0 });
    expect(typeof events[2]!.data.durationMs).toBe('number');
    vi.restoreAllMocks();
  });
});

describe('the speech model', () => {
  it('asks the selected model’s status at start and on every change, keeping only the current answer', async () => {
    const { shell, context, store } = testPage({
      transcription_status: (args: Record<string, unknown>) => ({ modelInstalled: args.model === 'large-v3', model: args.model }),
    });
    const stop = startTranscriptionServices(context);
    await settle();
    expect(store.get().modelStatus).toMatchObject({ modelInstalled: false });
    store.update({ selectedModel: 'large-v3' });
    await settle();
    expect(store.get().modelStatus).toMatchObject({ modelInstalled: true });
    expect(shell.callsOf('transcription_status').map((call) => call.args.model)).toEqual(['large-v3-turbo', 'large-v3']);
    stop();
  });

  it('outside the shell nothing is asked or listened to', async () => {
    const { shell, context } = testPage();
    const outside = { ...context, shell: { ...shell, insideShell: false } };
    startTranscriptionServices(outside)();
    await settle();
    expect(shell.calls).toEqual([]);
  });

  it('a download shows progress, then keeps the downloaded model’s status until the selection changes', async () => {
    let finish: () => void = () => {};
    const { shell, context, store } = testPage({
      install_whisper_model: () => new Promise<null>((resolve) => (finish = () => resolve(null))),
      transcription_status: (args: Record<string, unknown>) => ({ modelInstalled: args.model === 'large-v3', model: args.model }),
    });
    const stop = startTranscriptionServices(context);
    await settle();
    const state = transcriptionStore(context);
    const download = downloadModel(context, 'large-v3');
    void downloadModel(context, 'large-v3');
    shell.emit('model-download-progress', { bytes: 812_000_000, total: 1_624_555_275 });
    expect(state.get()).toMatchObject({ downloading: true, bytes: 812_000_000, total: 1_624_555_275 });
    expect(shell.callsOf('install_whisper_model')).toEqual([{ command: 'install_whisper_model', args: { model: 'large-v3' } }]);
    finish();
    await download;
    expect(store.get()).toMatchObject({ toast: 'Local transcriber is ready.', selectedModel: 'large-v3-turbo', modelStatus: { model: 'large-v3' } });
    expect(state.get().downloading).toBe(false);
    store.update({ selectedModel: 'large-v3' });
    store.update({ selectedModel: 'large-v3-turbo' });
    await settle();
    expect(store.get().modelStatus).toMatchObject({ model: 'large-v3-turbo' });
    stop();
  });

  it('a failed download shows the command’s text and leaves the status as it was', async () => {
    const { shell, context, store } = testPage();
    shell.fail('install_whisper_model', 'Could not download the transcriber model: connection refused');
    store.update({ modelStatus: { modelInstalled: false } });
    await downloadModel(context);
    expect(store.get()).toMatchObject({ toast: 'Could not download the transcriber model: connection refused', modelStatus: { modelInstalled: false } });
    expect(transcriptionStore(context).get().downloading).toBe(false);
  });
});

describe('the page is busy', () => {
  it('until the last of its runs and downloads has ended; transcribing stays on until the last run has ended', async () => {
    let finishDownload: () => void = () => {};
    const { shell, context, store } = testPage({
      install_whisper_model: () => new Promise<null>((resolve) => (finishDownload = () => resolve(null))),
      transcription_status: { modelInstalled: true },
    });
    const runs = scriptedRuns(shell);
    const project = await openStoredProject(context);
    const first = runTranscription(context, recordingInspection(), project.document, project.folder);
    const second = runTranscription(context, recordingInspection(), project.document, project.folder);
    await settle();
    expect(worksRunning(store.get(), 'transcription')).toBe(2);

    await runs[0]!.succeed();
    await first;
    expect(transcriptionStore(context).get().transcribing).toBe(true);
    expect(isBusy(store.get())).toBe(true);

    const download = downloadModel(context);
    await runs[1]!.fail('plain failure');
    await second;
    expect(transcriptionStore(context).get().transcribing).toBe(false);
    expect(worksRunning(store.get(), 'transcription')).toBe(0);
    expect(isBusy(store.get())).toBe(true);
    finishDownload();
    await download;
    expect(isBusy(store.get())).toBe(false);
  });
});
