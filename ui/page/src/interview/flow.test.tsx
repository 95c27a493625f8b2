import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../App';
import { storedClip } from '../finalCut/testSupport';
import { recentProjects } from '../project';
import { SHELL_COMMANDS } from '../shell';
import type { ProjectDocument } from '../model';
import { shownFailure, transcriptionStore, UNFINISHED_CATEGORY, type MediaInspection } from '../transcription';
import { audioStream, recordingInspection, scriptedRuns, settle, testPage, TWO_CUES } from '../transcription/testSupport';
import { importSource, resetNewInterview } from './actions';
import type { PremiereSourceRequest, ResolveClipRequest } from './records';
import { interviewStore } from './state';

const files: Record<string, string> = {
  '/media/talk.SRT': 'just words\n\nno times here\n',
  '/media/valid.srt': TWO_CUES,
};

function renderFlow(options: { inspections?: Record<string, MediaInspection>; installed?: boolean } = {}) {
  const page = testPage({
    inspect_media: (args: Record<string, unknown>) => {
      const inspection = options.inspections?.[String(args.path)];
      return inspection ?? Promise.reject('This video has no audio track to transcribe.');
    },
    transcription_status: () => ({ modelInstalled: options.installed ?? true }),
    [SHELL_COMMANDS.readTextFile]: (args: Record<string, unknown>) =>
      files[String(args.path)] ?? Promise.reject('No such file or directory (os error 2)'),
  });
  render(<App context={page.context} />);
  return { ...page, interview: interviewStore(page.context) };
}

async function openAtStepTwo(context: Parameters<typeof resetNewInterview>[0], name = '') {
  await act(async () => {
    resetNewInterview(context);
    interviewStore(context).update({ step: 2, name });
    await settle();
  });
  return screen.getByRole('dialog', { name: 'Add your interview' });
}

async function chooseFile(shell: ReturnType<typeof testPage>['shell'], dialog: HTMLElement, path: string) {
  shell.answerDialog('open', path);
  await act(async () => {
    fireEvent.click(within(dialog).getByTestId('interview-source'));
    await settle();
  });
}

async function create(dialog: HTMLElement) {
  await act(async () => {
    fireEvent.click(within(dialog).getByRole('button', { name: 'Create interview' }));
    await settle();
  });
}

function savedDocument(shell: ReturnType<typeof testPage>['shell'], index = 0) {
  const call = shell.callsOf('save_project')[index]!;
  return { args: call.args, document: JSON.parse(String(call.args.manifestJson)) as Record<string, unknown> };
}

afterEach(async () => {
  cleanup();
  await settle();
});

describe('a SubRip transcript', () => {
  it('without timestamped lines is refused in the alert and the toast', async () => {
    const { shell, context, store, interview } = renderFlow();
    const dialog = await openAtStepTwo(context, 'Harbour');
    await chooseFile(shell, dialog, '/media/talk.SRT');
    expect(screen.getByRole('alert').textContent).toContain('That transcript has no usable timestamped lines.');
    expect(store.get().toast).toBe(
      'That transcript has no usable timestamped lines. Supported: SRT, MOV, MP4, WAV, MP3, M4A, FLAC, AIFF, OGG, MXF, MKV, WEBM.',
    );
    expect(interview.get()).toMatchObject({ sourcePath: null, inspection: null, name: 'Harbour' });
    fireEvent.click(within(screen.getByRole('alert')).getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('makes a project from the file alone: no transcription, no precise cuts, on the Vision screen', async () => {
    const { shell, disk, context, store } = renderFlow({ installed: false });
    const dialog = await openAtStepTwo(context, 'Harbour talk');
    await chooseFile(shell, dialog, '/media/valid.srt');
    expect((within(dialog).getByLabelText('Language') as HTMLSelectElement).disabled).toBe(true);
    expect((within(dialog).getByLabelText('More precise cuts') as HTMLInputElement).disabled).toBe(true);
    expect(within(dialog).getByText('Link a recording to enable.')).toBeTruthy();
    expect(within(dialog).queryByTestId('download-model')).toBeNull();
    expect(within(dialog).getByText('valid.srt')).toBeTruthy();
    // The target length field keeps what the user left in it.
    act(() => store.update({ targetDurationMinutes: 4 }));
    await create(dialog);
    expect(store.get().targetDurationMinutes).toBe(4);
    const { args, document } = savedDocument(shell);
    expect(args).toMatchObject({ existingFolder: null, projectName: 'Harbour talk', srtText: TWO_CUES });
    expect(document).toMatchObject({ name: 'Harbour talk', preciseCuts: false, exportSettings: { fps: 25 } });
    expect(document).not.toHaveProperty('transcription');
    expect(document).not.toHaveProperty('sourceMedia');
    expect(store.get()).toMatchObject({ screen: 'vision', project: { srtText: TWO_CUES } });
    expect(interviewStore(context).get().open).toBe(false);
    expect(shell.callsOf('transcribe_local_media')).toEqual([]);
    expect([...disk.folders.keys()]).toHaveLength(1);
    expect(recentProjects.of(context).get().entries[0]).toMatchObject({ name: 'Harbour talk', path: [...disk.folders.keys()][0] });
  });
});

describe('a recording', () => {
  const twoTracks = recordingInspection('/media/Interview.final.mov', [audioStream(1, 2), audioStream(2, 2, true)]);
  const ntsc = { ...recordingInspection('/media/ntsc.mov'), sourceMedia: { ...recordingInspection('/media/ntsc.mov').sourceMedia!, fps: 30000 / 1001 } };
  const audioOnly = { ...recordingInspection('/media/voice.wav'), hasVideo: false, frameRateDetected: false, sourceMedia: null };
  const inspections = { [twoTracks.path]: twoTracks, [ntsc.path]: ntsc, [audioOnly.path]: audioOnly };

  it('names an unnamed project after the file, preselects the default track and shows the detected rate', async () => {
    const { shell, context, interview } = renderFlow({ inspections });
    const dialog = await openAtStepTwo(context);
    await chooseFile(shell, dialog, twoTracks.path);
    expect(interview.get()).toMatchObject({ name: 'Interview.final', audioStream: 2, frameRate: 25 });
    expect((within(dialog).getByLabelText('Audio track') as HTMLSelectElement).value).toBe('2');
    expect((within(dialog).getByLabelText('Frame rate') as HTMLInputElement).value).toBe('25 fps (detected)');

    act(() => interview.update({ name: 'Typed' }));
    await chooseFile(shell, dialog, ntsc.path);
    expect(interview.get().name).toBe('Typed');
    expect(within(dialog).queryByLabelText('Audio track')).toBeNull();
    expect((within(dialog).getByLabelText('Frame rate') as HTMLInputElement).value).toBe('29.97002997002997 fps (detected)');

    await chooseFile(shell, dialog, audioOnly.path);
    expect((within(dialog).getByLabelText('Frame rate') as HTMLSelectElement).value).toBe('25');
  });

  it('an inspection failure clears the source and shows the inspector’s text', async () => {
    const { shell, context, store, interview } = renderFlow({ inspections });
    const dialog = await openAtStepTwo(context, 'Harbour');
    await chooseFile(shell, dialog, '/media/silent.mov');
    expect(interview.get()).toMatchObject({ sourcePath: null, inspection: null });
    expect(screen.getByRole('alert').textContent).toContain('This video has no audio track to transcribe.');
    expect(store.get().toast).toMatch(/^This video has no audio track to transcribe\. Supported: SRT,/);
  });

  it('creates the project, opens it on Vision and transcribes the chosen track into its folder', async () => {
    const { shell, disk, context, store, interview } = renderFlow({ inspections });
    const runs = scriptedRuns(shell);
    const dialog = await openAtStepTwo(context, 'Harbour');
    await chooseFile(shell, dialog, twoTracks.path);
    fireEvent.change(within(dialog).getByLabelText('Language'), { target: { value: 'de' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Advanced settings +' }));
    fireEvent.change(within(dialog).getByLabelText('Timecode offset'), { target: { value: '01:00:00:00' } });
    fireEvent.change(within(dialog).getByLabelText(/Cut padding/), { target: { value: '-1' } });
    expect(interview.get().cutPadding).toBe(0);
    await create(dialog);
    const { document } = savedDocument(shell);
    expect(document).toMatchObject({
      name: 'Harbour',
      preciseCuts: true,
      cutPaddingSeconds: 0,
      transcriberModel: 'large-v3-turbo',
      sourceMediaPath: twoTracks.path,
      exportSettings: { fps: 25, timelineOffsetFps: 25, timelineOffsetTimecode: '01:00:00:00', timelineOffsetSeconds: 3600 },
    });
    expect(store.get().screen).toBe('vision');
    expect(interview.get().open).toBe(false);
    expect(runs[0]!.args).toMatchObject({ path: twoTracks.path, audioStream: 2, language: 'de', model: 'large-v3-turbo' });
    expect(transcriptionStore(context).get().transcribing).toBe(true);
    await act(async () => runs[0]!.succeed());
    const folder = String(shell.callsOf('save_project')[1]!.args.existingFolder);
    expect(disk.folders.get(folder)).toMatchObject({ srtText: TWO_CUES, document: { transcription: { audioStream: 2, language: 'de' } } });
  });

  // A first run cut short (the window closed, the page's process ended) leaves the document
  // as created: it must name the recording, picture or not, for the run to be offered again.
  it.each([
    { kind: 'with a picture', inspection: twoTracks, members: { sourceMediaPath: twoTracks.path } },
    { kind: 'without a picture', inspection: audioOnly, members: { sourceMediaPath: '', sourceMedia: null, recordingPath: audioOnly.path } },
  ])('a recording $kind is named by the document as created, so a run cut short is offered again', async ({ inspection, members }) => {
    const { shell, context } = renderFlow({ inspections });
    scriptedRuns(shell);
    const dialog = await openAtStepTwo(context, 'Harbour');
    await chooseFile(shell, dialog, inspection.path);
    await create(dialog);
    const { args, document } = savedDocument(shell);
    expect(document).toMatchObject(members);
    const cutShort = { document: document as ProjectDocument, folder: '/projects/Harbour-1', srtText: String(args.srtText) };
    expect(shownFailure(cutShort, [])?.category).toBe(UNFINISHED_CATEGORY);
  });

  it('a timecode that does not exist at the frame rate is refused and nothing is created', async () => {
    const { shell, context, store } = renderFlow({ inspections });
    const dialog = await openAtStepTwo(context, 'Harbour');
    await chooseFile(shell, dialog, twoTracks.path);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Advanced settings +' }));
    expect(within(dialog).getByRole('button', { name: 'Advanced settings −' })).toBeTruthy();
    fireEvent.change(within(dialog).getByLabelText('Timecode offset'), { target: { value: '00:00:00:25' } });
    await create(dialog);
    expect(store.get().toast).toBe('Enter timecode as HH:MM:SS:FF.');
    expect(shell.callsOf('save_project')).toEqual([]);
    expect(interviewStore(context).get().open).toBe(true);
  });

  it('"Create interview" waits for the model download; one press makes one folder', async () => {
    let installed = false;
    let finishDownload: () => void = () => {};
    const { shell, context } = renderFlow({ inspections, installed: false });
    shell.answer('transcription_status', () => ({ modelInstalled: installed }));
    shell.answer('install_whisper_model', () => new Promise((resolve) => (finishDownload = () => { installed = true; resolve(null); })));
    let finishSave: (folder: string) => void = () => {};
    shell.answer('save_project', () => new Promise((resolve) => (finishSave = resolve)));
    scriptedRuns(shell);
    const dialog = await openAtStepTwo(context, 'Harbour');
    await chooseFile(shell, dialog, twoTracks.path);
    const createButton = within(dialog).getByRole('button', { name: 'Create interview' }) as HTMLButtonElement;
    expect(createButton.disabled).toBe(true);
    await act(async () => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Download transcriber model' }));
      await settle();
    });
    expect((within(dialog).getByRole('button', { name: 'Downloading transcriber model…' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId('model-download-status').textContent).toContain('Downloading transcriber model');
    expect(screen.getByRole('progressbar', { name: 'Download in progress' })).toBeTruthy();
    expect(createButton.disabled).toBe(true);
    await act(async () => {
      finishDownload();
      await settle();
    });
    expect(createButton.disabled).toBe(false);
    expect(within(dialog).queryByTestId('download-model')).toBeNull();

    await act(async () => {
      fireEvent.click(createButton);
      fireEvent.click(createButton);
      await settle();
    });
    expect(shell.callsOf('save_project')).toHaveLength(1);
    await act(async () => {
      finishSave('/projects/Harbour');
      await settle();
    });
    expect(shell.callsOf('save_project')).toHaveLength(1);
    expect(shell.callsOf('transcribe_local_media')).toHaveLength(1);
  });

  it('a failing save keeps the dialog open with its fields and shows the text in the alert', async () => {
    const { shell, context, interview } = renderFlow({ inspections });
    shell.fail('save_project', 'Could not create project folder: Permission denied (os error 13)');
    const dialog = await openAtStepTwo(context, 'Harbour');
    await chooseFile(shell, dialog, twoTracks.path);
    await create(dialog);
    expect(screen.getByRole('alert').textContent).toContain('Could not create project folder: Permission denied (os error 13)');
    expect(interviewStore(context).get().open).toBe(true);
    expect(interview.get()).toMatchObject({ name: 'Harbour', sourcePath: twoTracks.path, creating: false });
  });
});

describe('drops and editor requests', () => {
  const recording = recordingInspection('/media/take.mov');
  const premiere: PremiereSourceRequest = {
    jobId: 'premiere-job-1',
    source: { projectName: 'Harbour edit', durationTicks: String(254016000000 * 90), mediaPath: '/media/take.mov' },
  };
  const resolve: ResolveClipRequest = { jobId: 'resolve-job-1', source: { projectName: 'Resolve project', mediaPath: '/media/take.mov' } };

  it('two dropped files are refused; a drop on step 1 does nothing; one drop is imported', async () => {
    const { shell, context, store, interview } = renderFlow({ inspections: { [recording.path]: recording } });
    await act(async () => {
      resetNewInterview(context);
      await settle();
    });
    act(() => shell.drop(['/media/take.mov']));
    await act(settle);
    expect(shell.callsOf('inspect_media')).toEqual([]);
    await openAtStepTwo(context, 'Harbour');
    act(() => shell.drop(['/media/a.mov', '/media/b.mov']));
    expect(store.get().toast).toBe('Choose one recording for each project.');
    expect(interview.get().sourcePath).toBeNull();
    await act(async () => {
      shell.drop(['/media/take.mov']);
      await settle();
    });
    expect(interview.get().sourcePath).toBe('/media/take.mov');
  });

  it('another chosen file drops the Premiere request; a dropped one keeps a Resolve request', async () => {
    const { shell, context, interview } = renderFlow({ inspections: { [recording.path]: recording } });
    const dialog = await openAtStepTwo(context, 'Harbour');
    act(() => interview.update({ premiereRequest: premiere, inspection: recording, sourcePath: recording.path }));
    expect(within(dialog).getByTestId('origin-premiere').textContent).toBe('PrFrom PremiereHarbour edit00:01:30.000');
    await chooseFile(shell, dialog, recording.path);
    expect(within(dialog).queryByTestId('origin-premiere')).toBeNull();
    await create(dialog);
    expect(savedDocument(shell).document).not.toHaveProperty('premiereSource');
    expect(shell.callsOf('premiere_accept')).toEqual([]);

    const again = await openAtStepTwo(context, 'Second');
    act(() => interview.update({ premiereRequest: premiere, resolveRequest: resolve }));
    await act(async () => {
      shell.drop([recording.path]);
      await settle();
    });
    expect(within(again).queryByTestId('origin-premiere')).toBeNull();
    expect(within(again).getByTestId('origin-resolve').textContent).toContain('Resolve project');
  });

  it('a Premiere request is accepted once its project is saved', async () => {
    const { shell, context, interview } = renderFlow({ inspections: { [recording.path]: recording } });
    shell.answer('premiere_accept', null);
    scriptedRuns(shell);
    const dialog = await openAtStepTwo(context, 'Harbour');
    await act(async () => {
      await importSource(context, recording.path);
      interview.update({ premiereRequest: premiere });
    });
    await create(dialog);
    expect(savedDocument(shell).document).toMatchObject({ premiereSource: premiere.source, premiereRequestId: 'premiere-job-1' });
    expect(shell.callsOf('premiere_accept')).toEqual([{ command: 'premiere_accept', args: { jobId: 'premiere-job-1', state: 'accepted' } }]);
  });

  // A creation that fails after its folder was written leaves nothing half-made behind
  // unlisted: the folder goes to the Trash, or, when that fails too, is listed to be opened.
  it.each([
    { step: 'the Premiere acceptance', trash: 'works', left: 'nothing' },
    { step: 'the Premiere acceptance', trash: 'fails', left: 'a listed project' },
    { step: 'the clip’s XML', trash: 'works', left: 'nothing' },
  ])('at $step, the Trash $trash: $left', async ({ step, trash, left }) => {
    const { shell, disk, context, interview, store } = renderFlow({ inspections: { [recording.path]: recording } });
    const failure = 'The step could not be finished.';
    if (step === 'the Premiere acceptance') shell.fail('premiere_accept', failure);
    else shell.fail('save_project_export', failure);
    if (trash === 'works') {
      shell.answer('delete_project_files', (args: Record<string, unknown>) => {
        disk.folders.delete(String(args.path));
        return null;
      });
    } else {
      shell.fail('delete_project_files', 'The Trash is not available.');
    }
    scriptedRuns(shell);
    const dialog = await openAtStepTwo(context, 'Harbour');
    await act(async () => {
      await importSource(context, recording.path);
      if (step === 'the Premiere acceptance') interview.update({ premiereRequest: premiere });
      else interview.update({ finalCutClip: storedClip() });
    });
    await create(dialog);

    expect(store.get().importAlert).toBe(failure);
    expect(store.get().project).toBeNull();
    const folders = [...disk.folders.keys()];
    const listed = recentProjects.of(context).get().entries.map((entry) => entry.path);
    if (left === 'nothing') {
      expect(folders).toEqual([]);
      expect(listed).toEqual([]);
    } else {
      expect(folders).toHaveLength(1);
      expect(listed).toEqual(folders);
    }
  });
});

describe('the projects screen', () => {
  it('opens a recent project once per click, and its options button opens only the menu', async () => {
    const { shell, context, store } = renderFlow();
    shell.answer('load_project', () => ['/projects/Harbour', JSON.stringify({ name: 'Harbour', plans: [] }), '']);
    act(() => recentProjects.of(context).update({ entries: [{ name: 'Harbour', path: '/projects/Harbour', openedAt: '2025-03-01T10:00:00.000Z' }] }));
    fireEvent.click(screen.getByRole('button', { name: 'Project options for Harbour' }));
    expect(store.get().projectMenuPath).toBe('/projects/Harbour');
    expect(shell.callsOf('load_project')).toEqual([]);
    await act(async () => {
      fireEvent.click(screen.getByTestId('recent-project'));
      await settle();
    });
    expect(shell.callsOf('load_project')).toHaveLength(1);
    expect(store.get().project?.document.name).toBe('Harbour');
    void context;
  });

  it('the choose button opens the dialog at step 2 with the chosen file; "＋" opens step 1', async () => {
    const { shell, interview } = renderFlow({ inspections: { '/media/take.mov': recordingInspection('/media/take.mov') } });
    expect(screen.getByRole('heading', { name: 'Your projects' })).toBeTruthy();
    shell.answerDialog('open', '/media/take.mov');
    await act(async () => {
      fireEvent.click(screen.getByTestId('choose-source'));
      await settle();
    });
    expect(screen.getByRole('dialog', { name: 'Add your interview' })).toBeTruthy();
    expect(interview.get()).toMatchObject({ step: 2, name: 'take', sourcePath: '/media/take.mov' });
    expect(shell.callsOf(SHELL_COMMANDS.openDialog)[0]!.args).toMatchObject({
      directory: false,
      filters: [{ name: 'Interview media, transcript or Final Cut XML', extensions: expect.arrayContaining(['fcpxml', 'srt', 'mov', 'webm']) }],
    });
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Add your interview' })).getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Create project' }));
    const step1 = screen.getByRole('dialog', { name: 'Name this project' });
    const next = within(step1).getByRole('button', { name: 'Next' }) as HTMLButtonElement;
    expect(next.disabled).toBe(true);
    expect(document.activeElement).toBe(within(step1).getByPlaceholderText('Interview title'));
    fireEvent.change(within(step1).getByPlaceholderText('Interview title'), { target: { value: '  ' } });
    fireEvent.keyDown(within(step1).getByPlaceholderText('Interview title'), { key: 'Enter' });
    expect(interview.get().step).toBe(1);
    fireEvent.change(within(step1).getByPlaceholderText('Interview title'), { target: { value: 'Harbour' } });
    fireEvent.keyDown(within(step1).getByPlaceholderText('Interview title'), { key: 'Enter' });
    expect(screen.getByRole('dialog', { name: 'Add your interview' })).toBeTruthy();
    expect(within(screen.getByRole('dialog', { name: 'Add your interview' })).getByText('Original media stays on your computer')).toBeTruthy();
  });
});
