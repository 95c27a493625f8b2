import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../App';
import { worksRunning } from '../core';
import { interviewStore } from '../interview';
import type { ProjectDocument, TranscriptionFailure, TranscriptionRecord } from '../model';
import { newProjectDocument, projectCommands } from '../project';
import { runTranscription, transcriptionStore, type MediaInspection } from '../transcription';
import { audioStream, press, recordingInspection, scriptedRuns, settle, testPage, TWO_CUES } from '../transcription/testSupport';

const recording = recordingInspection('/media/Harbour.mov', [audioStream(1), audioStream(2), audioStream(3, 2, true)]);
const voice: MediaInspection = { ...recordingInspection('/media/voice.wav'), hasVideo: false, frameRateDetected: false, sourceMedia: null };

const finishedRun: TranscriptionRecord = {
  sourcePath: recording.path,
  sourceName: 'Harbour.mov',
  model: 'large-v3',
  engineVersion: 'whisper 1.7',
  language: 'nl',
  audioStream: 2,
  durationSeconds: 62.4,
  createdAt: '2025-03-01T09:00:00.000Z',
};

function failureOf(category: string, extra: Partial<TranscriptionFailure> = {}): TranscriptionFailure {
  return {
    diagnosticJobId: 'failed-job',
    audioStream: 2,
    audioStreamCount: 3,
    language: 'nl',
    model: 'large-v3',
    category,
    occurredAt: '2025-03-01T09:00:00.000Z',
    ...extra,
  };
}

/** The Vision screen of a stored project; `media` is its recording (null: without picture). */
async function renderPanel(
  failure: TranscriptionFailure | undefined,
  media: MediaInspection = recording,
  srtText = '',
  members: Partial<ProjectDocument> = {},
) {
  const page = testPage({
    inspect_media: (args: Record<string, unknown>) =>
      [recording, voice].find((known) => known.path === args.path) ?? Promise.reject('That file could not be read.'),
    transcription_status: { modelInstalled: true },
  });
  const base = { ...newProjectDocument('Harbour', media.sourceMedia, undefined, page.context.fresh), ...members };
  const document: ProjectDocument = failure ? { ...base, transcriptionFailure: failure } : base;
  const folder = await projectCommands(page.shell).writeProject({ existingFolder: null, projectName: 'Harbour', document, srtText });
  page.store.update({ project: { document, folder, srtText }, screen: 'vision' });
  render(<App context={page.context} />);
  const panel = () => screen.queryByRole('alert');
  const button = (name: string) => within(panel()!).getByRole('button', { name });
  return { ...page, folder, panel, button, transcription: transcriptionStore(page.context) };
}

afterEach(async () => {
  cleanup();
  await settle();
});

describe('the failure panel', () => {
  it.each([
    {
      category: 'model',
      sentence: 'The transcriber model could not be loaded.',
      hint: 'Download a fresh copy of the transcriber, then Orvane will retry this same Premiere clip.',
      main: 'Re-download transcriber model',
    },
    {
      category: 'memory',
      sentence: 'There was not enough memory to transcribe this recording.',
      hint: 'Keep this project open, close other apps, then retry this same recording.',
      main: 'Try again',
    },
    {
      category: 'audio',
      sentence: 'This audio track could not be read.',
      hint: 'Try another audio track or choose a different recording. Your Premiere project and return path are kept.',
      main: 'Try again',
    },
    {
      category: 'runtime',
      sentence: 'Orvane’s transcriber could not start.',
      hint: 'Install the latest Orvane update. This project and its Premiere return path are kept.',
      main: 'Try again',
    },
    {
      category: 'no-speech',
      sentence: 'No speech was found in this recording.',
      hint: 'Choose another recording, or add a subtitle transcript to continue.',
      main: 'Try again',
    },
    {
      category: 'unknown',
      sentence: 'Whisper stopped before it could make a transcript.',
      hint: 'Try the same recording again. If it fails again, export diagnostics for support.',
      main: 'Try again',
    },
  ])('a "$category" failure: its sentence, hint and buttons in place of the status line', async ({ category, sentence, hint, main }) => {
    const { panel } = await renderPanel(failureOf(category, { audioStreamCount: 1 }));
    const shown = panel()!;
    expect(shown.className).toBe('transcription-attention');
    expect(within(shown).getByText('Transcription needs attention')).toBeTruthy();
    expect(within(shown).getByRole('heading').textContent).toBe(sentence);
    expect(within(shown).getByText(hint)).toBeTruthy();
    const actions = shown.querySelector('.transcription-recovery-actions')!;
    expect([...actions.querySelectorAll('button')].map((b) => b.textContent)).toEqual([main, 'Choose another recording', 'Export diagnostics']);
    expect(within(shown).queryByLabelText('Audio track')).toBeNull();
    expect(screen.queryByTestId('transcription-status-line')).toBeNull();
  });

  // A first run that never finished (the window closed during it, or its transcript's
  // save failed) leaves a recording without transcript, failure or run: a way on is offered.
  it.each([
    { case: 'a recording without transcript, failure or run', srtText: '', running: false, media: recording, members: {}, shown: ['Try again', 'Choose another recording'], line: null },
    { case: 'a recording without picture, kept at creation', srtText: '', running: false, media: voice, members: { recordingPath: voice.path }, shown: ['Try again'], line: null },
    { case: 'a finished run’s record beside a transcript without cues', srtText: '', running: false, media: recording, members: { transcription: finishedRun }, shown: ['Try again', 'Choose another recording'], line: null },
    { case: 'a transcript', srtText: TWO_CUES, running: false, media: recording, members: {}, shown: null, line: '2 transcript lines ready' },
    { case: 'its run going', srtText: '', running: true, media: recording, members: {}, shown: null, line: 'Preparing audio · 0:00' },
  ])('with $case, the unfinished run’s panel offers $shown', async ({ srtText, running, media, members, shown, line }) => {
    const { panel, shell, context, store, folder } = await renderPanel(undefined, media, srtText, members);
    scriptedRuns(shell);
    if (running) {
      const document = store.get().project!.document;
      act(() => void runTranscription(context, recording, document, folder));
    }
    if (shown) {
      expect(within(panel()!).getByRole('heading').textContent).toBe('The transcription did not finish.');
      expect(within(panel()!).getByText('Orvane was closed before the transcript was ready. Try again to transcribe this recording.')).toBeTruthy();
      expect([...panel()!.querySelectorAll('button')].map((b) => b.textContent)).toEqual(shown);
    } else {
      expect(panel()).toBeNull();
      expect(screen.getByTestId('transcription-status-line').textContent).toBe(line);
    }
  });

  it.each([
    { case: 'a recording', media: recording, members: {}, run: { path: recording.path, audioStream: 3, language: 'auto', model: 'large-v3-turbo' } },
    { case: 'a recording without picture', media: voice, members: { recordingPath: voice.path }, run: { path: voice.path, audioStream: 1, language: 'auto', model: 'large-v3-turbo' } },
    { case: 'a run whose transcript was never stored', media: recording, members: { transcription: finishedRun }, run: { path: recording.path, audioStream: 2, language: 'nl', model: 'large-v3' } },
  ])('offers the unfinished run of $case again, and its transcript takes the panel away', async ({ media, members, run }) => {
    const { shell, disk, folder, panel, button } = await renderPanel(undefined, media, '', members);
    const runs = scriptedRuns(shell);
    await press(button('Try again'));
    expect(runs.map((started) => started.args)).toEqual([expect.objectContaining(run)]);
    expect(screen.getByTestId('transcription-status-line').textContent).toBe('Preparing audio · 0:00');
    await act(() => runs[0]!.succeed());
    expect(panel()).toBeNull();
    expect(disk.folders.get(folder)!.srtText).toBe(TWO_CUES);
    expect(screen.getByTestId('transcription-status-line').textContent).toBe('2 transcript lines ready');
  });
});

describe('"Try again"', () => {
  it('runs the failed run’s track, language and model once, and a success takes the panel away', async () => {
    const { shell, disk, store, context, folder, panel, button } = await renderPanel(failureOf('memory'));
    const runs = scriptedRuns(shell);
    const tryAgain = button('Try again') as HTMLButtonElement;
    await act(async () => {
      fireEvent.click(tryAgain);
      // A second press before the run has begun starts nothing more.
      fireEvent.click(tryAgain);
      await settle();
    });
    expect(shell.callsOf('inspect_media')).toHaveLength(1);
    expect(runs.map((run) => run.args)).toEqual([
      { path: recording.path, language: 'nl', audioStream: 2, model: 'large-v3', jobId: expect.any(String) },
    ]);
    expect(interviewStore(context).get()).toMatchObject({ audioStream: 2, language: 'nl' });
    expect(store.get().selectedModel).toBe('large-v3');
    expect({ text: button('Transcribing…').textContent, disabled: (button('Transcribing…') as HTMLButtonElement).disabled }).toEqual({
      text: 'Transcribing…',
      disabled: true,
    });

    await act(() => runs[0]!.succeed());
    expect(panel()).toBeNull();
    expect(screen.getByTestId('transcription-status-line').textContent).toBe('2 transcript lines ready');
    const stored = disk.folders.get(folder)!;
    expect(stored.document).not.toHaveProperty('transcriptionFailure');
    expect(stored.document.transcription).toMatchObject({ sourcePath: recording.path, audioStream: 2, language: 'nl', model: 'large-v3' });
    expect(stored.srtText).toBe(TWO_CUES);
  });

  it('a failed retry replaces the failure; an inspection error goes to the toast', async () => {
    const { shell, disk, store, folder, button } = await renderPanel(failureOf('unknown'));
    const runs = scriptedRuns(shell);
    await press(button('Try again'));
    await act(() => runs[0]!.fail('OV_TRANSCRIPTION_FAILURE|audio|1|Could not decode'));
    expect(disk.folders.get(folder)!.document.transcriptionFailure).toMatchObject({ category: 'audio', diagnosticJobId: runs[0]!.args.jobId });
    expect(within(screen.getByRole('alert')).getByRole('heading').textContent).toBe('This audio track could not be read.');

    shell.fail('inspect_media', 'The recording could not be found. Choose it again in the file manager.');
    await press(button('Try again'));
    expect(runs).toHaveLength(1);
    expect(store.get().toast).toBe('The recording could not be found. Choose it again in the file manager.');
  });

  it('retries a recording without a picture from the path its failure kept', async () => {
    const { shell, context, store, disk, folder, panel, button } = await renderPanel(undefined, voice);
    const runs = scriptedRuns(shell);
    const document = store.get().project!.document;
    const first = runTranscription(context, voice, document, folder);
    await settle();
    await act(() => runs[0]!.fail('OV_TRANSCRIPTION_FAILURE|memory|137|Out of memory'));
    await first;
    expect(disk.folders.get(folder)!.document.transcriptionFailure).toMatchObject({ category: 'memory', sourcePath: voice.path });
    expect(within(panel()!).queryByRole('button', { name: 'Choose another recording' })).toBeNull();

    await press(button('Try again'));
    expect(runs[1]!.args).toMatchObject({ path: voice.path, audioStream: 1 });
    await act(() => runs[1]!.succeed());
    expect(panel()).toBeNull();
  });
});

describe('while transcriptions run', () => {
  it.each([{ endsFirst: 0 }, { endsFirst: 1 }])('"Try again" stays refused until the last of two runs has ended (run $endsFirst ends first)', async ({ endsFirst }) => {
    const { shell, context, store, button } = await renderPanel(failureOf('memory'));
    const runs = scriptedRuns(shell);
    const document = store.get().project!.document;
    const both = [runTranscription(context, recording, document, '/projects/Elsewhere'), runTranscription(context, recording, document, '/projects/Elsewhere')];
    await act(settle);
    await act(() => runs[endsFirst]!.fail('plain failure'));
    const refused = button('Transcribing…') as HTMLButtonElement;
    expect(refused.disabled).toBe(true);
    await press(refused);
    expect(runs).toHaveLength(2);

    await act(() => runs[1 - endsFirst]!.fail('plain failure'));
    await Promise.all(both);
    expect((button('Try again') as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('the audio track of a retry', () => {
  it('offers the tracks of the failed run’s recording and retries the chosen one at once', async () => {
    const { shell, transcription, panel } = await renderPanel(failureOf('audio'));
    act(() => transcription.update({ failureInspection: recording }));
    const runs = scriptedRuns(shell);
    const select = within(panel()!).getByLabelText('Audio track') as HTMLSelectElement;
    expect(select.closest('label')!.className).toBe('recovery-track');
    expect({ value: select.value, options: [...select.options].map((o) => [o.value, o.textContent]) }).toEqual({
      value: '2',
      options: [
        ['1', 'Audio track 2 · 2 channels'],
        ['2', 'Audio track 3 · 2 channels'],
        ['3', 'Audio track 4 · 2 channels'],
      ],
    });
    await act(async () => {
      fireEvent.change(select, { target: { value: '3' } });
      await settle();
    });
    expect(runs[0]!.args).toMatchObject({ audioStream: 3, language: 'nl', model: 'large-v3' });
  });

  it('asks for the tracks when its inspection is of another recording, then offers them', async () => {
    const { shell, transcription, panel, button } = await renderPanel(failureOf('audio'));
    act(() => transcription.update({ failureInspection: voice }));
    expect(within(panel()!).queryByLabelText('Audio track')).toBeNull();
    await press(button('Choose another audio track'));
    expect(shell.callsOf('inspect_media').map((call) => call.args)).toEqual([{ path: recording.path }]);
    expect(within(panel()!).getByLabelText('Audio track')).toBeTruthy();
    expect(within(panel()!).queryByRole('button', { name: 'Choose another audio track' })).toBeNull();
  });
});

describe('"Re-download transcriber model"', () => {
  it('removes, downloads and checks the failed model, retries, and keeps the download state through the retry', async () => {
    const { shell, store, transcription, button } = await renderPanel(failureOf('model', { model: 'large-v3-turbo', language: 'en', audioStream: 1 }));
    shell.answer('remove_whisper_model', null);
    shell.answer('install_whisper_model', null);
    const runs = scriptedRuns(shell);
    await press(button('Re-download transcriber model'));
    const sent = shell.calls
      .filter((call) => ['remove_whisper_model', 'install_whisper_model', 'transcription_status', 'transcribe_local_media'].includes(call.command))
      .map((call) => [call.command, call.args.model]);
    expect(sent.slice(-4)).toEqual([
      ['remove_whisper_model', 'large-v3-turbo'],
      ['install_whisper_model', 'large-v3-turbo'],
      ['transcription_status', 'large-v3-turbo'],
      ['transcribe_local_media', 'large-v3-turbo'],
    ]);
    expect(runs[0]!.args).toMatchObject({ audioStream: 1, language: 'en' });
    expect(transcription.get().downloading).toBe(true);
    expect(screen.getByTestId('model-download-status')).toBeTruthy();
    const main = button('Downloading transcriber model…') as HTMLButtonElement;
    expect(main.disabled).toBe(true);
    expect(store.get().modelStatus).toEqual({ modelInstalled: true });
    expect(worksRunning(store.get(), 'model-download', 'transcription')).toBe(2);

    await act(() => runs[0]!.succeed());
    expect(transcription.get().downloading).toBe(false);
    expect(worksRunning(store.get())).toBe(0);
    expect(screen.queryByTestId('model-download-status')).toBeNull();
  });

  it('retries the project whose panel was pressed; a project opened during the download stays untouched', async () => {
    const { shell, disk, store, context, folder } = await renderPanel(failureOf('model', { model: 'large-v3-turbo' }));
    let finishDownload: () => void = () => {};
    shell.answer('remove_whisper_model', null);
    shell.answer('install_whisper_model', () => new Promise<null>((resolve) => (finishDownload = () => resolve(null))));
    const runs = scriptedRuns(shell);
    const other = { ...newProjectDocument('Orchard', voice.sourceMedia, undefined, context.fresh), transcriberModel: 'large-v3' };
    const otherFolder = await projectCommands(shell).writeProject({ existingFolder: null, projectName: 'Orchard', document: other, srtText: TWO_CUES });
    const otherStored = JSON.stringify(disk.folders.get(otherFolder));

    await press(within(screen.getByRole('alert')).getByRole('button', { name: 'Re-download transcriber model' }));
    act(() => store.update({ project: { document: other, folder: otherFolder, srtText: TWO_CUES }, selectedModel: 'large-v3' }));
    await act(async () => {
      finishDownload();
      await settle();
    });
    expect(runs.map((run) => run.args.path)).toEqual([recording.path]);
    // The page's choices follow the retry: they are the page's, not the other project's files.
    expect(store.get().selectedModel).toBe('large-v3-turbo');
    expect(interviewStore(context).get()).toMatchObject({ audioStream: 2, language: 'nl' });
    await act(() => runs[0]!.succeed());

    expect(disk.folders.get(folder)!.document).not.toHaveProperty('transcriptionFailure');
    expect(disk.folders.get(folder)!.srtText).toBe(TWO_CUES);
    expect(JSON.stringify(disk.folders.get(otherFolder))).toBe(otherStored);
    expect(store.get().project!.document).toBe(other);
  });

  it('stops at the first failing step, shows its text and ends the download state', async () => {
    const { shell, store, transcription, button } = await renderPanel(failureOf('model'));
    shell.answer('remove_whisper_model', null);
    shell.fail('install_whisper_model', 'Download failed: Could not resolve host');
    await press(button('Re-download transcriber model'));
    expect(store.get().toast).toBe('Download failed: Could not resolve host');
    expect(shell.callsOf('transcribe_local_media')).toEqual([]);
    expect(transcription.get().downloading).toBe(false);
    expect(worksRunning(store.get())).toBe(0);
  });
});

describe('"Export diagnostics"', () => {
  it('copies the failed run’s report into the project’s exports and shows it in the file manager', async () => {
    const { shell, store, folder, button } = await renderPanel(failureOf('unknown'));
    const copy = `${folder}/exports/transcription-diagnostic-failed-job.txt`;
    shell.answer('export_transcription_diagnostics', copy);
    shell.answer('reveal_in_finder', null);
    await press(button('Export diagnostics'));
    expect(shell.callsOf('export_transcription_diagnostics').map((call) => call.args)).toEqual([{ jobId: 'failed-job', folder }]);
    expect(shell.callsOf('reveal_in_finder').map((call) => call.args)).toEqual([{ path: copy }]);
    expect(store.get().toast).toBe('Saved transcription diagnostics in this project’s exports folder.');
  });

  it('a run that left no report says so in the toast', async () => {
    const { shell, store, button } = await renderPanel(failureOf('no-speech'));
    shell.fail('export_transcription_diagnostics', 'The local transcription diagnostic is no longer available. Try transcription again first.');
    await press(button('Export diagnostics'));
    expect(store.get().toast).toBe('The local transcription diagnostic is no longer available. Try transcription again first.');
    expect(shell.callsOf('reveal_in_finder')).toEqual([]);
  });
});

describe('"Choose another recording"', () => {
  it('opens the new-interview dialog at step 2 with this recording; the name stays, the Premiere request goes', async () => {
    const { context, store, panel, button } = await renderPanel(failureOf('no-speech'));
    const dialog = interviewStore(context);
    const premiere = { jobId: 'premiere-job', source: { projectName: 'Cut' } };
    const resolve = { jobId: 'resolve-job', source: { projectName: 'Grade' } };
    act(() => dialog.update({ name: 'Earlier name', premiereRequest: premiere, resolveRequest: resolve }));
    await press(button('Choose another recording'));
    expect(dialog.get()).toMatchObject({
      open: true,
      step: 2,
      name: 'Earlier name',
      sourcePath: recording.path,
      inspection: recording,
      premiereRequest: null,
      resolveRequest: resolve,
    });
    expect(screen.getByRole('dialog', { name: 'Add your interview' })).toBeTruthy();
    // This project keeps its failure.
    expect(store.get().project!.document.transcriptionFailure).toBeDefined();
    expect(panel()).toBeTruthy();
  });
});
