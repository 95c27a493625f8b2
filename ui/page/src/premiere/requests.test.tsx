import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../App';
import { beginWork, type PageContext } from '../core';
import { fixedFreshness } from '../core/testSupport';
import { interviewStore } from '../interview';
import { newProjectDocument } from '../project';
import type { FakeShell } from '../shell/fakeShell';
import { UPDATE_REQUIRED_TEXT, type PremiereSource } from './messages';
import { matchesPremiereTiming, openIncomingPremiereClip, openPremiereRequest, TIMING_MISMATCH_TEXT } from './requests';
import {
  connectedStatus,
  inspectionOf,
  premierePage,
  premiereRequest,
  premiereSource,
  SAMPLE_PATH,
  SAMPLE_TRANSCRIPT,
  ticks,
  TICKS_PER_FRAME_25,
  TICKS_PER_FRAME_2997,
} from './testSupport';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function renderPremiere(answers: Parameters<typeof premierePage>[0] = {}) {
  const page = premierePage(answers);
  render(<App context={page.context} />);
  return { ...page, store: page.context.store, interview: interviewStore(page.context) };
}

const wait = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const inspected = (shell: FakeShell) => shell.callsOf('inspect_media').map((call) => call.args.path);
const alertText = () => document.querySelector('.fcp-error, [role="alert"]')?.textContent ?? null;

function openProjectFrom(context: PageContext, requestId?: string) {
  const document = newProjectDocument('Harbour', undefined, undefined, fixedFreshness());
  if (requestId) document.premiereRequestId = requestId;
  act(() => context.store.update({ project: { document, folder: '/projects/Harbour-1', srtText: '' }, screen: 'vision' }));
}

describe('the timing check of a clip request', () => {
  const FIVE_FPS = String(254016000000 / 5);
  const source = (ticksPerFrame: string): PremiereSource => premiereSource({ durationTicks: ticks(60), ticksPerFrame });
  it.each<[string, number, number, string, boolean]>([
    ['a 25 fps recording against Premiere’s 29.97', 60, 25, TICKS_PER_FRAME_2997, false],
    ['a 29.97 fps recording against Premiere’s 29.97', 60, 30000 / 1001, TICKS_PER_FRAME_2997, true],
    ['0.19 s longer at 25 fps', 60.19, 25, TICKS_PER_FRAME_25, true],
    ['0.21 s longer at 25 fps', 60.21, 25, TICKS_PER_FRAME_25, false],
    ['0.21 s shorter at 25 fps', 59.79, 25, TICKS_PER_FRAME_25, false],
    ['0.39 s longer at 5 fps (two frames allowed)', 60.39, 5, FIVE_FPS, true],
    ['0.41 s longer at 5 fps', 60.41, 5, FIVE_FPS, false],
  ])('%s: accepted %s', (_, seconds, fps, ticksPerFrame, accepted) => {
    expect(matchesPremiereTiming(inspectionOf('/media/a.mov', seconds, fps), source(ticksPerFrame))).toBe(accepted);
  });

  it('refuses a recording without picture or without sound', () => {
    const recording = inspectionOf('/media/a.mov');
    expect(matchesPremiereTiming({ ...recording, sourceMedia: null }, source(TICKS_PER_FRAME_25))).toBe(false);
    expect(matchesPremiereTiming({ ...recording, audioStreams: [] }, source(TICKS_PER_FRAME_25))).toBe(false);
  });
});

describe('opening a clip request', () => {
  it('saves the open project, then opens step 2 named after the clip at Premiere’s unrounded rate', async () => {
    const { shell, context, interview } = renderPremiere({ premiere_status: connectedStatus() });
    openProjectFrom(context);
    const request = premiereRequest('clip-0001', { ticksPerFrame: TICKS_PER_FRAME_2997, mediaPath: '/media/Harbour talk.final.mov' });
    shell.answer('inspect_media', (args: Record<string, unknown>) => inspectionOf(String(args.path), 60, 30000 / 1001));
    await act(() => openPremiereRequest(context, request));

    const order = shell.calls.map((call) => call.command).filter((command) => ['save_project', 'inspect_media', 'premiere_assets'].includes(command));
    expect(order).toEqual(['save_project', 'inspect_media', 'premiere_assets']);
    expect(interview.get()).toMatchObject({
      open: true,
      step: 2,
      premiereRequest: request,
      sourcePath: '/media/Harbour talk.final.mov',
      name: 'Harbour talk.final',
      frameRate: 254016000000 / 8475667200,
      sample: false,
      transcriptText: '',
      preciseCuts: true,
    });
    expect(within(screen.getByTestId('origin-premiere')).getByText('Harbour')).toBeTruthy();
  });

  it.each<[string, string, boolean]>([
    ['the sample clip comes with its transcript and without precise cuts', SAMPLE_PATH, true],
    ['any other clip has no transcript yet', '/media/Orvane-Sample.mp4', false],
  ])('%s', async (_, mediaPath, sample) => {
    const { context, interview } = renderPremiere();
    await act(() => openPremiereRequest(context, premiereRequest('clip-0001', { mediaPath, name: 'Orvane-Sample.mp4' })));
    expect(interview.get()).toMatchObject(
      sample ? { sample: true, transcriptText: SAMPLE_TRANSCRIPT, preciseCuts: false } : { sample: false, transcriptText: '', preciseCuts: true },
    );
  });
});

describe('the pick-up of listed requests', () => {
  it('opens a listed request, and Create interview keeps its source and acknowledges it', async () => {
    const request = premiereRequest('clip-0001');
    const { shell, disk, interview } = renderPremiere({ premiere_status: connectedStatus([request]) });
    await wait();
    expect(interview.get()).toMatchObject({ open: true, step: 2, name: 'Harbour talk.final' });

    await act(async () => {
      fireEvent.click(screen.getByTestId('create-interview'));
      await vi.advanceTimersByTimeAsync(0);
    });
    const [stored] = [...disk.folders.values()];
    expect(stored!.document).toMatchObject({ premiereSource: request.source, premiereRequestId: 'clip-0001', exportSettings: { fps: 25 } });
    expect(shell.callsOf('premiere_accept').map((call) => call.args)).toEqual([{ jobId: 'clip-0001', state: 'accepted' }]);
  });

  it('takes up one request at a time: the second waits until the first one’s dialog has closed', async () => {
    const first = premiereRequest('clip-0001', { mediaPath: '/media/first.mov' });
    const second = premiereRequest('clip-0002', { mediaPath: '/media/second.mov' });
    const { shell, interview } = renderPremiere({ premiere_status: connectedStatus([first, second]) });
    await wait();
    await wait(4500);
    expect(inspected(shell)).toEqual(['/media/first.mov']);
    expect(interview.get().premiereRequest?.jobId).toBe('clip-0001');

    act(() => interview.update({ open: false }));
    await wait();
    expect(inspected(shell)).toEqual(['/media/first.mov', '/media/second.mov']);
    expect(interview.get()).toMatchObject({ open: true, premiereRequest: { jobId: 'clip-0002' } });

    act(() => interview.update({ open: false }));
    await wait(4500);
    expect(inspected(shell)).toHaveLength(2);
  });

  it('takes up no second request while the first is still being checked', async () => {
    const first = premiereRequest('clip-0001', { mediaPath: '/media/first.mov' });
    const second = premiereRequest('clip-0002', { mediaPath: '/media/second.mov' });
    let finish: () => void = () => {};
    const { shell, interview } = renderPremiere({
      premiere_status: connectedStatus([first, second]),
      inspect_media: (args: Record<string, unknown>) =>
        new Promise((resolve) => (finish = () => resolve(inspectionOf(String(args.path))))),
    });
    await wait(4500);
    expect(inspected(shell)).toEqual(['/media/first.mov']);
    await act(async () => finish());
    await wait();
    expect(interview.get()).toMatchObject({ open: true, premiereRequest: { jobId: 'clip-0001' } });
  });

  it.each<[string, (context: PageContext) => () => void]>([
    ['the editor setup dialog is open', (context) => {
      context.store.update({ editorSetup: { open: true, mode: 'connections', initialPlatform: null } });
      return () => context.store.update({ editorSetup: { open: false, mode: 'connections', initialPlatform: null } });
    }],
    ['a story request runs', (context) => beginWork(context, 'story-request')],
    ['a refined-timing pass runs', (context) => beginWork(context, 'timing')],
    ['a transcription runs', (context) => beginWork(context, 'transcription')],
  ])('holds requests back while %s, and takes one up when it ends', async (_, hold) => {
    const page = premierePage({ premiere_status: connectedStatus([premiereRequest('clip-0001')]) });
    const release = hold(page.context);
    render(<App context={page.context} />);
    await wait(4500);
    expect(inspected(page.shell)).toEqual([]);
    act(() => release());
    await wait();
    expect(inspected(page.shell)).toEqual(['/media/Harbour talk.final.mov']);
    expect(interviewStore(page.context).get().open).toBe(true);
  });

  it.each<[string, unknown, Parameters<typeof premierePage>[0], string]>([
    ['of another protocol', { ...premiereRequest('clip-0001'), protocol: 2 }, {}, UPDATE_REQUIRED_TEXT],
    ['at 25 fps while Premiere says 29.97', premiereRequest('clip-0001', { ticksPerFrame: TICKS_PER_FRAME_2997 }), {}, TIMING_MISMATCH_TEXT],
    ['whose recording is gone', premiereRequest('clip-0001'), { inspect_media: () => Promise.reject('No such file or directory (os error 2)') }, 'No such file or directory (os error 2)'],
  ])('shows the refusal of a request %s in the alert once, and does not retry it', async (_, request, answers, text) => {
    const { shell, interview } = renderPremiere({ premiere_status: connectedStatus([request]), ...answers });
    await wait();
    expect(alertText()).toContain(text);
    const inspections = inspected(shell).length;
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    await wait(6000);
    expect(alertText()).toBeNull();
    expect(inspected(shell)).toHaveLength(inspections);
    expect(interview.get().open).toBe(false);
  });

  it('stops when the open project cannot be saved first, before inspecting anything', async () => {
    const { shell, context, disk } = renderPremiere();
    openProjectFrom(context);
    disk.failWrites('/projects/Harbour-1', 'The disk is full.');
    shell.answer('premiere_status', connectedStatus([premiereRequest('clip-0001')]));
    await wait(1500);
    expect(alertText()).toContain('The disk is full.');
    expect(inspected(shell)).toEqual([]);
  });

  it('only acknowledges again a request that the open project came from', async () => {
    const { shell, context, interview } = renderPremiere();
    openProjectFrom(context, 'clip-0001');
    shell.answer('premiere_status', connectedStatus([premiereRequest('clip-0001')]));
    await wait(4500);
    expect(shell.callsOf('premiere_accept').map((call) => call.args)).toEqual([{ jobId: 'clip-0001', state: 'accepted' }]);
    expect(inspected(shell)).toEqual([]);
    expect(interview.get().open).toBe(false);
  });

  it('opens a request from the editor setup dialog, which closes without storing, and never again by itself', async () => {
    const request = premiereRequest('clip-0001');
    const { shell, context, store, interview } = renderPremiere();
    act(() => store.update({ editorSetup: { open: true, mode: 'connections', initialPlatform: null }, screen: 'review' }));
    shell.answer('premiere_status', connectedStatus([request]));
    await wait(1500);
    expect(inspected(shell)).toEqual([]);

    await act(async () => {
      openIncomingPremiereClip(context, request);
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(store.get()).toMatchObject({ editorSetup: { open: false }, screen: 'projects', platformPreference: { completed: false } });
    expect(interview.get()).toMatchObject({ open: true, premiereRequest: { jobId: 'clip-0001' } });
    act(() => interview.update({ open: false }));
    await wait(4500);
    expect(inspected(shell)).toHaveLength(1);
  });
});
