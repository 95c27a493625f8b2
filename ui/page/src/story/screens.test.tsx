import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../App';
import { PageContextProvider } from '../core';
import type { ProjectDocument, StoryRequest } from '../model';
import { holdServiceCredential } from '../service';
import { beginStoryWork, startWorkClock } from '../storyWork';
import { alignByWords, FOUR_CUES, storedTimedProject } from '../timing/testSupport';
import { transcriptionStore } from '../transcription';
import { testPage } from '../transcription/testSupport';
import { fakeStoryService, gate, storyResult } from './testSupport';
import { WorkProgressLine } from './WorkProgress';

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubEnv('VITE_ORVANE_SERVICE_URL', 'http://127.0.0.1:9');
});
afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

async function renderPage(changes: Partial<ProjectDocument> = {}, vision = 'A warm portrait') {
  const page = testPage({ transcription_status: { modelInstalled: true } });
  holdServiceCredential(page.context, { token: 'token-1', analyticsConsent: false });
  alignByWords(page.shell);
  const project = await storedTimedProject(page.context, 'Harbour interview', FOUR_CUES, changes);
  render(<App context={page.context} />);
  act(() =>
    page.store.update({
      project: { document: project.document, folder: project.folder, srtText: project.srtText },
      visionText: vision,
      screen: 'vision',
    }),
  );
  return { ...page, project };
}

const getToWork = () => screen.getByTestId('get-to-work') as HTMLButtonElement;

describe('the vision screen while story work runs', () => {
  it('shows Working…, the stages and the clock, and blocks the review screen', async () => {
    const { store } = await renderPage();
    const service = fakeStoryService();
    const held = gate();
    service.next({ runningReads: 2, end: { status: 'complete', result: storyResult([['cue-1', 'cue-2', 'We started in a garage.']]) }, holdEnd: held.promise });
    expect(getToWork()).toMatchObject({ disabled: false, textContent: 'Get to work' });

    await act(async () => {
      fireEvent.click(getToWork());
      await vi.advanceTimersByTimeAsync(0);
    });
    const vision = document.querySelector<HTMLElement>('section[data-screen="vision"] .vision-actions')!;
    expect(getToWork()).toMatchObject({ disabled: true, textContent: 'Working…' });
    expect(within(vision).getByTestId('work-status-line').textContent).toBe('Starting the edit');

    await act(() => vi.advanceTimersByTimeAsync(95_000));
    expect(within(vision).getByTestId('work-status-line').textContent).toBe('Reviewing the story');
    expect(within(vision).getByTestId('work-clock').textContent).toBe('This could take a few minutes. · 1:35');

    act(() => store.update({ screen: 'review' }));
    expect(screen.getByRole('progressbar', { name: 'Version is still being prepared' })).toBeTruthy();
    act(() => store.update({ screen: 'projects' }));
    expect(screen.queryByRole('progressbar', { name: 'Version is still being prepared' })).toBeNull();
    expect(screen.getByTestId('work-progress').className).toBe('work-progress at-page-end');

    await act(async () => {
      held.open();
      await vi.advanceTimersByTimeAsync(5000);
    });
    expect(screen.queryByTestId('work-progress')).toBeNull();
    expect(store.get().screen).toBe('review');
    expect(screen.queryByRole('progressbar', { name: 'Version is still being prepared' })).toBeNull();
  });

  it('reads "Precise timing ·" on the review screen, with the stage label while the status line is empty', () => {
    const { context, store } = testPage();
    render(
      <PageContextProvider value={context}>
        <WorkProgressLine />
      </PageContextProvider>,
    );
    act(() => {
      store.update({ screen: 'review' });
      beginStoryWork(context, 'timing');
      startWorkClock(context);
    });
    act(() => vi.advanceTimersByTime(61_000));
    expect(screen.getByTestId('work-status-line').textContent).toBe('Starting the edit');
    expect(screen.getByTestId('work-clock').textContent).toBe('Precise timing · 1:01');
  });

  it.each([
    { case: 'the vision screen', screen: 'vision' as const, failed: false, atPageEnd: false },
    { case: 'the vision screen under a transcription failure panel', screen: 'vision' as const, failed: true, atPageEnd: true },
    { case: 'the projects screen', screen: 'projects' as const, failed: false, atPageEnd: true },
  ])('shows the work progress line once on $case, at the end of the page: $atPageEnd', async ({ screen: shown, failed, atPageEnd }) => {
    const failure = { diagnosticJobId: 'j', audioStream: 1, audioStreamCount: 1, language: 'en', model: 'large-v3-turbo', category: 'audio', occurredAt: '' };
    const { context, store } = await renderPage(failed ? { transcriptionFailure: failure } : {});
    act(() => {
      store.update({ screen: shown });
      beginStoryWork(context, 'story-request');
    });
    const lines = screen.getAllByTestId('work-progress');
    expect(lines.map((line) => line.className)).toEqual([atPageEnd ? 'work-progress at-page-end' : 'work-progress']);
  });

  // Without cues beside its record, the transcript never arrived: the panel that offers the
  // run again stands where Get to work would be.
  it.each([
    { name: 'a Vision of spaces only', vision: '  ', srt: FOUR_CUES, transcribing: false, getToWork: 'disabled' },
    { name: 'no cues', vision: 'A portrait', srt: '', transcribing: false, getToWork: 'absent' },
    { name: 'a transcription running', vision: 'A portrait', srt: FOUR_CUES, transcribing: true, getToWork: 'disabled' },
  ])('keeps Get to work from starting with $name: $getToWork', async ({ vision, srt, transcribing, getToWork: shown }) => {
    const { context, store } = await renderPage({}, vision);
    act(() => {
      store.update({ project: { ...store.get().project!, srtText: srt } });
      transcriptionStore(context).update({ transcribing });
    });
    if (shown === 'disabled') expect(getToWork().disabled).toBe(true);
    else expect(screen.queryByTestId('get-to-work')).toBeNull();
  });
});

describe('the story failure panel', () => {
  const failed: StoryRequest = { clientJobId: 'c1', status: 'failed', startedAt: '2025-03-01T09:00:00.000Z' };

  function panel() {
    return screen.getByTestId('story-failure-panel');
  }

  it('shows the failure; Try again replaces it with a new request, and a new failure shows again', async () => {
    const { store } = await renderPage({ storyRequest: failed });
    const service = fakeStoryService();
    const held = gate();
    service.next({ end: { status: 'failed', error: 'Still failing.' }, holdEnd: held.promise });

    expect(within(panel()).getByText('Story needs attention')).toBeTruthy();
    expect(within(panel()).getByRole('heading').textContent).toBe('Orvane could not finish this story. Your transcript is ready—try again.');
    await act(async () => {
      fireEvent.click(within(panel()).getByRole('button', { name: 'Try again' }));
      await vi.advanceTimersByTimeAsync(0);
    });
    // The new request replaced the failed record, so the panel has gone until this one fails.
    expect(screen.queryByTestId('story-failure-panel')).toBeNull();
    await act(async () => {
      held.open();
      await vi.advanceTimersByTimeAsync(10_000);
    });
    expect(store.get().project!.document.storyRequest).toMatchObject({ status: 'failed', detail: 'Still failing.' });
    expect(within(panel()).getByRole('button', { name: 'Try again' })).toBeTruthy();
  });

  it('disables Try again while other story work runs', async () => {
    const { context } = await renderPage({ storyRequest: failed });
    act(() => {
      beginStoryWork(context, 'refinement');
    });
    const button = within(panel()).getByRole('button', { name: 'Preparing story…' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
  });

  it.each([
    { detail: undefined, text: 'Orvane story diagnostic\n\nNo additional details were saved.\n' },
    { detail: 'The editor stopped.', text: 'Orvane story diagnostic\n\nThe editor stopped.\n' },
  ])('exports diagnostics for detail $detail and shows the file', async ({ detail, text }) => {
    const { shell, project } = await renderPage({ storyRequest: { ...failed, ...(detail ? { detail } : {}) } });
    shell.answer('save_project_export', (args: Record<string, unknown>) => `${String(args.folder)}/exports/${String(args.filename)}`);
    shell.answer('reveal_in_finder', null);

    await clickExport();

    expect(shell.callsOf('save_project_export')[0]!.args).toEqual({ folder: project.folder, filename: 'story-diagnostics.txt', content: text });
    expect(shell.callsOf('reveal_in_finder')[0]!.args).toEqual({ path: `${project.folder}/exports/story-diagnostics.txt` });
  });

  it('puts a failed export’s text in the toast', async () => {
    const { shell, store } = await renderPage({ storyRequest: failed });
    shell.fail('save_project_export', 'Could not save export: Permission denied (os error 13)');
    await clickExport();
    expect(store.get().toast).toBe('Could not save export: Permission denied (os error 13)');
  });

  async function clickExport() {
    await act(async () => {
      fireEvent.click(within(panel()).getByRole('button', { name: 'Export diagnostics' }));
      await vi.advanceTimersByTimeAsync(0);
    });
  }
});
