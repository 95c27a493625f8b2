import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../App';
import { worksRunning } from '../core';
import { SHELL_COMMANDS } from '../shell';
import type { FakeShell } from '../shell/fakeShell';
import { audioStream, press, recordingInspection, scriptedRuns, settle, testPage } from '../transcription/testSupport';
import { TRANSCRIBER_ENTRIES_KEY, transcriberEntries } from './entries';

const SRT = '1\n00:00:00,500 --> 00:00:02,000\nWe started in a garage.\n';
const meeting = recordingInspection('/media/Meeting v2.1.mov', [audioStream(1), audioStream(2, 2, true)]);
const talk = recordingInspection('/media/talk.wav');

function renderTool(installed: Record<string, boolean> = { 'large-v3-turbo': true, 'large-v3': true }) {
  const page = testPage({
    inspect_media: (args: Record<string, unknown>) =>
      [meeting, talk].find((known) => known.path === args.path) ??
      Promise.reject('This is a SubRip transcript. Choose the recording it belongs to.'),
    transcription_status: (args: Record<string, unknown>) => {
      const model = String(args.model);
      return model in installed ? { modelInstalled: installed[model] } : Promise.reject('status unavailable');
    },
    install_whisper_model: () => new Promise(() => {}),
    [SHELL_COMMANDS.writeTextFile]: null,
  });
  render(<App context={page.context} />);
  act(() => page.store.update({ transcriberToolOpen: true }));
  const tool = () => screen.getByRole('dialog', { name: 'Transcriber Orvane' });
  const main = () => within(tool()).getByTestId('transcriber-main') as HTMLButtonElement;
  const entries = () => transcriberEntries.of(page.context).get().entries;
  const cards = () => screen.queryAllByTestId('transcriber-entry');
  return { ...page, tool, main, entries, cards, runs: scriptedRuns(page.shell) };
}

async function chooseInTool(shell: FakeShell, tool: HTMLElement, path: string) {
  shell.answerDialog('open', path);
  await act(async () => {
    fireEvent.click(within(tool).getByTestId('transcriber-file'));
    await settle();
  });
}

afterEach(async () => {
  cleanup();
  await settle();
});

describe('choosing a file', () => {
  it('takes the file’s name as the title and its default track; a file that cannot be inspected leaves the last one', async () => {
    const { shell, tool } = renderTool();
    expect(within(tool()).getByTestId('transcriber-file').textContent).toBe('Drop audio or video hereor choose a file');
    await chooseInTool(shell, tool(), talk.path);
    fireEvent.change(within(tool()).getByLabelText('Title'), { target: { value: 'Typed title' } });
    await chooseInTool(shell, tool(), meeting.path);
    expect((within(tool()).getByLabelText('Title') as HTMLInputElement).value).toBe('Meeting v2.1');
    expect((within(tool()).getByLabelText('Audio track') as HTMLSelectElement).value).toBe('2');
    expect(within(tool()).getByTestId('transcriber-file').textContent).toBe('Meeting v2.1.movChoose another file');

    await chooseInTool(shell, tool(), '/media/notes.srt');
    expect(tool().querySelector('.platform-notice')!.textContent).toBe('This is a SubRip transcript. Choose the recording it belongs to.');
    expect(within(tool()).getByTestId('transcriber-file').textContent).toContain('Meeting v2.1.mov');
    await chooseInTool(shell, tool(), talk.path);
    expect(within(tool()).queryByLabelText('Audio track')).toBeNull();
    expect(tool().querySelector('.platform-notice')).toBeNull();
  });

  it('of several dropped files takes the first', async () => {
    const { shell, tool } = renderTool();
    await act(async () => {
      shell.drop([talk.path, meeting.path, '/media/third.mov']);
      await settle();
    });
    expect(shell.callsOf('inspect_media').map((call) => call.args.path)).toEqual([talk.path]);
    expect((within(tool()).getByLabelText('Title') as HTMLInputElement).value).toBe('talk');
  });

  it('only its close button closes it', async () => {
    const { store } = renderTool();
    fireEvent.click(document.querySelector('.transcriber-backdrop')!);
    expect(store.get().transcriberToolOpen).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Close Transcriber Orvane' }));
    expect(store.get().transcriberToolOpen).toBe(false);
  });
});

describe('a quality whose model is not installed', () => {
  it('offers its download, asks for it once while it runs, and says what to do', async () => {
    const { shell, tool, main } = renderTool({ 'large-v3-turbo': false });
    await chooseInTool(shell, tool(), talk.path);
    expect(main().textContent).toBe('Download Fast transcription');
    await press(main());
    await press(main());
    expect(shell.callsOf('install_whisper_model').map((call) => call.args)).toEqual([{ model: 'large-v3-turbo' }]);
    expect(tool().querySelector('.platform-notice')!.textContent).toBe('Download Fast transcription, then try again.');
    expect(shell.callsOf('transcribe_local_media')).toEqual([]);

    // A status question that fails counts as not installed.
    await act(async () => {
      fireEvent.change(within(tool()).getByLabelText('Transcription quality'), { target: { value: 'large-v3' } });
      await settle();
    });
    expect(main().textContent).toBe('Download More accurate transcription');
    await press(main());
    expect(tool().querySelector('.platform-notice')!.textContent).toBe('Download More accurate transcription, then try again.');
  });
});

describe('a run', () => {
  it('starts its entry on the projects screen, follows only its own progress and finishes the entry', async () => {
    const { shell, store, tool, main, runs, entries, cards, context } = renderTool();
    act(() => store.update({ screen: 'vision', project: null }));
    await chooseInTool(shell, tool(), meeting.path);
    fireEvent.change(within(tool()).getByLabelText('Language'), { target: { value: 'nl' } });
    await press(main());
    expect(runs[0]!.args).toEqual({ path: meeting.path, language: 'nl', audioStream: 2, model: 'large-v3-turbo', jobId: expect.any(String) });
    expect(runs[0]!.progressListeners).toBe(1);
    const jobId = String(runs[0]!.args.jobId);
    expect(store.get().screen).toBe('projects');
    expect(entries()).toEqual([
      { id: jobId, name: 'Meeting v2', srt: '', status: 'transcribing', stage: 'Preparing audio', percent: 0, updatedAt: expect.any(String) },
    ]);
    expect(cards()[0]!.className).toBe('project-pill transcriber-project open');
    // A tool run keeps the page busy on its own kind, not as a project's transcription.
    expect(worksRunning(store.get(), 'transcriber-tool')).toBe(1);
    expect(worksRunning(store.get(), 'transcription')).toBe(0);

    act(() => {
      shell.emit('transcription-progress', { jobId, percent: 36.6, stage: 'Transcribing' });
      shell.emit('transcription-progress', { jobId: 'a-project-run', percent: 90, stage: 'Saving transcript' });
    });
    expect(within(cards()[0]!).getByText('Transcribing · 37%')).toBeTruthy();
    const progress = within(tool()).getByRole('status');
    expect(progress.className).toBe('transcriber-progress');
    expect(progress.textContent).toBe('Transcribing37% · 0:00');
    expect((progress.querySelector('.transcriber-bar span') as HTMLElement).style.width).toBe('37%');
    expect(main()).toMatchObject({ textContent: 'Transcribing… 37%', disabled: true });
    act(() => shell.emit('transcription-progress', { jobId, stage: 'Saving transcript' }));
    expect(within(cards()[0]!).getByText('Saving transcript · 0%')).toBeTruthy();
    expect((progress.querySelector('.transcriber-bar span') as HTMLElement).style.width).toBe('2%');

    await act(() => runs[0]!.succeed(SRT, 65.5));
    expect(tool().querySelector('.platform-notice')!.textContent).toBe('00:01:05.500 transcribed');
    expect(within(tool()).queryByRole('status')).toBeNull();
    expect(entries()[0]).toMatchObject({ srt: SRT, status: 'ready', stage: 'Transcript ready', percent: 100 });
    expect(within(cards()[0]!).getByText('Transcription ready')).toBeTruthy();
    expect(JSON.parse(context.storage!.getItem(TRANSCRIBER_ENTRIES_KEY)!)).toEqual(entries());
    expect(Object.keys(entries()[0]!)).toEqual(['id', 'name', 'srt', 'status', 'stage', 'percent', 'updatedAt']);
    expect(shell.listenerCount('transcription-progress')).toBe(0);
    expect(worksRunning(store.get())).toBe(0);
  });

  it('a failure at 37 % leaves the entry unfinished at 37 % with the command’s text as the notice', async () => {
    const { shell, store, tool, main, runs, entries, cards } = renderTool();
    await chooseInTool(shell, tool(), talk.path);
    await press(main());
    const jobId = String(runs[0]!.args.jobId);
    act(() => shell.emit('transcription-progress', { jobId, percent: 37, stage: 'Transcribing' }));
    await act(() => runs[0]!.fail('OV_TRANSCRIPTION_FAILURE|memory|137|Out of memory'));
    expect(tool().querySelector('.platform-notice')!.textContent).toBe('OV_TRANSCRIPTION_FAILURE|memory|137|Out of memory');
    expect(entries()[0]).toMatchObject({ status: 'transcribing', stage: 'Needs attention', percent: 37 });
    expect(within(cards()[0]!).getByText('Needs attention · 37%')).toBeTruthy();
    expect(cards()[0]!.className).toContain('open');
    expect(within(cards()[0]!).queryByRole('button', { name: 'Export SRT' })).toBeNull();
    expect(main()).toMatchObject({ textContent: 'Transcribe', disabled: false });
    expect(worksRunning(store.get())).toBe(0);
  });

  it('goes on after the tool is closed; a reopened tool starts afresh', async () => {
    const { shell, store, tool, main, runs, entries } = renderTool();
    await chooseInTool(shell, tool(), talk.path);
    await press(main());
    fireEvent.click(screen.getByRole('button', { name: 'Close Transcriber Orvane' }));
    await act(() => runs[0]!.succeed(SRT, 3));
    expect(entries()[0]).toMatchObject({ name: 'talk', status: 'ready', srt: SRT });
    act(() => store.update({ transcriberToolOpen: true }));
    expect(within(tool()).queryByLabelText('Title')).toBeNull();
    expect(tool().querySelector('.platform-notice')).toBeNull();
  });
});

describe('entries on the projects screen', () => {
  function renderWithEntry(name: string) {
    const page = testPage({ [SHELL_COMMANDS.writeTextFile]: null });
    const entry = { id: 'e1', name, srt: SRT, status: 'ready', stage: 'Transcript ready', percent: 100, updatedAt: '2025-03-01T10:00:00.000Z' };
    page.context.storage!.setItem(TRANSCRIBER_ENTRIES_KEY, JSON.stringify([entry]));
    page.context.storage!.setItem('orvane-recent-projects', JSON.stringify([{ name: 'Harbour', path: '/p/H', openedAt: '2025-03-01T10:00:00.000Z' }]));
    render(<App context={page.context} />);
    const card = () => screen.getByTestId('transcriber-entry');
    return { ...page, card };
  }

  it('come first; a click selects or unselects, a press outside every entry unselects', () => {
    const { card } = renderWithEntry('Harbour notes');
    const grid = document.querySelector('.project-grid')!;
    expect(grid.firstElementChild).toBe(card());
    fireEvent.click(card());
    expect(card().className).toContain('open');
    fireEvent.click(card());
    expect(card().className).not.toContain('open');
    fireEvent.click(card());
    fireEvent.pointerDown(within(card()).getByText('Harbour notes'));
    expect(card().className).toContain('open');
    fireEvent.pointerDown(screen.getByRole('heading', { name: 'Your projects' }));
    expect(card().className).not.toContain('open');
  });

  it('"Export SRT" proposes a safe file name, writes the transcript and keeps the selection', async () => {
    const { card, shell, store } = renderWithEntry('a/b');
    fireEvent.click(card());
    shell.answerDialog('save', '/exports/a-b.srt');
    await press(within(card()).getByRole('button', { name: 'Export SRT' }));
    expect(shell.callsOf(SHELL_COMMANDS.saveDialog)[0]!.args).toMatchObject({
      defaultPath: 'a-b.srt',
      filters: [{ name: 'SubRip transcript', extensions: ['srt'] }],
    });
    expect(shell.callsOf(SHELL_COMMANDS.writeTextFile).map((call) => call.args)).toEqual([{ path: '/exports/a-b.srt', text: SRT }]);
    expect(store.get().toast).toBe('SRT exported.');
    expect(card().className).toContain('open');

    shell.answerDialog('save', null);
    await press(within(card()).getByRole('button', { name: 'Export SRT' }));
    expect(shell.callsOf(SHELL_COMMANDS.writeTextFile)).toHaveLength(1);

    shell.fail(SHELL_COMMANDS.writeTextFile, 'Orvane has no access to /exports/a-b.srt.');
    shell.answerDialog('save', '/exports/a-b.srt');
    await press(within(card()).getByRole('button', { name: 'Export SRT' }));
    expect(store.get().toast).toBe('Orvane has no access to /exports/a-b.srt.');
  });
});
