import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { createElement } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from '../App';
import { beginWork, createPageContext, type PageContext } from '../core';
import { fixedFreshness, memoryStorage, testShell } from '../core/testSupport';
import { interviewStore } from '../interview';
import { newProjectDocument } from '../project';
import { audioStream, recordingInspection, scriptedRuns, settle } from '../transcription/testSupport';
import { clipRequest, firstPoll, later, nextPoll, renderResolvePage } from './testSupport';
import { INVALID_REQUEST_TEXT, UNAVAILABLE_RECORDING_TEXT } from './pickUp';

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await settle();
});

const alertText = () => screen.queryByRole('alert')?.textContent ?? null;

function closeInterviewDialog(context: PageContext) {
  act(() => interviewStore(context).update({ open: false }));
}

describe('the pick-up of clips sent from Resolve', () => {
  it('opens one request at a time: a second one waits while the first is opened and while its dialog is open', async () => {
    const first = clipRequest('1718000000-100001', { name: 'Garden interview.final.mov' });
    const second = clipRequest('1718000000-200002', { name: 'Second take', projectName: 'Other documentary' });
    const recording = recordingInspection('/media/1718000000-100001.mov', [audioStream(1), audioStream(3, 2, true)]);
    recording.sourceMedia!.fps = 30000 / 1001;
    const inspections = new Map<string, ReturnType<typeof later<unknown>>>();
    const inspect = (path: string) => {
      const answer = later<unknown>();
      inspections.set(path, answer);
      return answer.promise;
    };
    const { shell, context, folder } = renderResolvePage({ folder: { requests: [first, second] }, inspect });
    await firstPoll();
    expect(shell.callsOf('inspect_media').map((call) => call.args.path)).toEqual(['/media/1718000000-100001.mov']);

    // A status that arrives while the first recording is still being inspected takes up nothing.
    await nextPoll();
    await nextPoll();
    expect(shell.callsOf('inspect_media')).toHaveLength(1);

    await act(async () => {
      inspections.get('/media/1718000000-100001.mov')!.resolve(recording);
      await settle();
    });
    expect(interviewStore(context).get()).toMatchObject({
      open: true,
      step: 2,
      name: 'Garden interview.final',
      sourcePath: recording.path,
      inspection: recording,
      audioStream: 3,
      frameRate: 30000 / 1001,
      resolveRequest: first,
    });
    expect(shell.callsOf('resolve_consume_source').map((call) => call.args)).toEqual([{ jobId: '1718000000-100001' }]);
    const card = within(screen.getByRole('dialog', { name: 'Add your interview' })).getByTestId('origin-resolve');
    expect(card.className).toBe('premiere-source-card');
    expect(card.querySelector('.premiere-source-mark[aria-hidden="true"]')?.textContent).toBe('DR');
    expect(card.querySelector('strong')?.textContent).toBe('From DaVinci Resolve');
    expect(card.querySelector('small')?.textContent).toBe('Garden documentary');

    // The second request waits for the dialog to close.
    await nextPoll();
    expect(shell.callsOf('inspect_media')).toHaveLength(1);
    closeInterviewDialog(context);
    await act(async () => {
      inspections.get('/media/1718000000-200002.mov')?.resolve(recordingInspection('/media/1718000000-200002.mov'));
      await settle();
    });
    expect(shell.callsOf('inspect_media').map((call) => call.args.path)).toEqual([
      '/media/1718000000-100001.mov',
      '/media/1718000000-200002.mov',
    ]);
    expect(interviewStore(context).get()).toMatchObject({ name: 'Second take', resolveRequest: second });
    expect(folder.requests).toEqual([]);
  });

  const invalid: [string, Record<string, unknown>][] = [
    ['a protocol given as text', { ...clipRequest('1718000000-100001'), protocol: '1' }],
    ['protocol 2', { ...clipRequest('1718000000-100001'), protocol: 2 }],
    ['the kind "story"', { ...clipRequest('1718000000-100001'), kind: 'story' }],
    ['no source', { ...clipRequest('1718000000-100001'), source: null }],
    ['no media path', clipRequest('1718000000-100001', { mediaPath: undefined })],
    ['an empty media path', clipRequest('1718000000-100001', { mediaPath: '' })],
    ['a relative media path', clipRequest('1718000000-100001', { mediaPath: 'media/take.mov' })],
    ['a media path holding NUL', clipRequest('1718000000-100001', { mediaPath: '/media/take.mov\0.txt' })],
    ['a media path that is not text', clipRequest('1718000000-100001', { mediaPath: ['/media/take.mov'] })],
  ];
  it.each(invalid)('refuses %s as invalid, touches nothing and does not retry it', async (_name, request) => {
    const { shell, context, folder } = renderResolvePage({ folder: { requests: [request] } });
    await firstPoll();
    expect(alertText()).toContain(INVALID_REQUEST_TEXT);
    expect(shell.callsOf('inspect_media')).toEqual([]);
    expect(shell.callsOf('resolve_consume_source')).toEqual([]);
    expect(interviewStore(context).get().open).toBe(false);
    fireEvent.click(within(screen.getByRole('alert')).getByRole('button', { name: 'Dismiss' }));
    await nextPoll();
    expect(alertText()).toBeNull();
    expect(folder.requests).toEqual([request]);
  });

  const path = '/media/1718000000-100001.mov';
  const unusable: [string, () => unknown, string][] = [
    ['a recording without picture', () => ({ ...recordingInspection(path), hasVideo: false, sourceMedia: null }), UNAVAILABLE_RECORDING_TEXT],
    ['a recording without sound', () => ({ ...recordingInspection(path), audioStreams: [] }), UNAVAILABLE_RECORDING_TEXT],
    // Told by those members alone: the rest of such an answer is not read.
    ['an answer that says no picture and little else', () => ({ sourceMedia: null }), UNAVAILABLE_RECORDING_TEXT],
    ['an answer of another shape', () => ({ sourceMedia: {} }), 'The media inspector returned invalid information.'],
    ['a recording the prober cannot read', () => Promise.reject('Could not inspect this recording: No such file or directory'), 'Could not inspect this recording: No such file or directory'],
  ];
  it.each(unusable)('refuses %s with its text and leaves the request in the folder', async (_name, inspection, text) => {
    const { shell, context, folder } = renderResolvePage({ folder: { requests: [clipRequest('1718000000-100001')] }, inspect: inspection });
    await firstPoll();
    expect(alertText()).toContain(text);
    expect(interviewStore(context).get().open).toBe(false);
    expect(shell.callsOf('resolve_consume_source')).toEqual([]);
    expect(folder.requests).toHaveLength(1);
  });

  it('a request whose deletion fails leaves the dialog open with it, and the next request still waits for the dialog', async () => {
    const { shell, context } = renderResolvePage({
      folder: { requests: [clipRequest('1718000000-100001'), clipRequest('1718000000-200002')] },
    });
    shell.fail('resolve_consume_source', 'Permission denied (os error 13)');
    await firstPoll();
    expect(alertText()).toContain('Permission denied (os error 13)');
    expect(interviewStore(context).get()).toMatchObject({ open: true, step: 2, resolveRequest: { jobId: '1718000000-100001' } });
    await nextPoll();
    expect(shell.callsOf('inspect_media')).toHaveLength(1);
  });

  it('saves the open project before it opens the clip; a failed save stops the pick-up with its text', async () => {
    const { shell, disk, store, context, folder } = renderResolvePage();
    await firstPoll();
    const document = newProjectDocument('Harbour', undefined, undefined, fixedFreshness());
    act(() => store.update({ project: { document, folder: '/projects/Harbour', srtText: '' } }));
    disk.failWrites('/projects/Harbour', 'No space left on device (os error 28)');
    folder.requests = [clipRequest('1718000000-100001')];
    await nextPoll();
    expect(shell.callsOf('save_project')).toHaveLength(1);
    expect(alertText()).toContain('No space left on device (os error 28)');
    expect(shell.callsOf('inspect_media')).toEqual([]);
    expect(interviewStore(context).get().open).toBe(false);
  });

  const holders: [string, (context: PageContext) => () => void][] = [
    ['the editor setup dialog is open', (context) => {
      context.store.update({ editorSetup: { open: true, mode: 'connections', initialPlatform: null } });
      return () => context.store.update({ editorSetup: { open: false, mode: 'connections', initialPlatform: null } });
    }],
    ['the new-interview dialog is open', (context) => {
      interviewStore(context).update({ open: true });
      return () => interviewStore(context).update({ open: false });
    }],
    ['a story request runs', (context) => beginWork(context, 'story-request')],
    ['a refinement runs', (context) => beginWork(context, 'refinement')],
    ['a refined-timing pass runs', (context) => beginWork(context, 'timing')],
    ['a transcription runs', (context) => beginWork(context, 'transcription')],
    ['the Transcriber tool transcribes', (context) => beginWork(context, 'transcriber-tool')],
  ];
  it.each(holders)('waits while %s, and takes the request up as soon as that ends', async (_name, hold) => {
    const { shell, context, folder } = renderResolvePage();
    await firstPoll();
    let release = () => {};
    act(() => {
      release = hold(context);
    });
    folder.requests = [clipRequest('1718000000-100001')];
    await nextPoll();
    await nextPoll();
    expect(shell.callsOf('inspect_media')).toEqual([]);
    await act(async () => {
      release();
      await settle();
    });
    expect(shell.callsOf('inspect_media')).toHaveLength(1);
    expect(interviewStore(context).get()).toMatchObject({ open: true, resolveRequest: { jobId: '1718000000-100001' } });
  });

  it('skips listed records that are not objects and opens the request after them', async () => {
    const { context } = renderResolvePage({ folder: { requests: [null, 7, ['x'], 'text', clipRequest('1718000000-100001')] } });
    await firstPoll();
    expect(alertText()).toBeNull();
    expect(interviewStore(context).get().resolveRequest).toMatchObject({ jobId: '1718000000-100001' });
  });

  it('a new interview made from the clip keeps its source as the Resolve origin and sends nothing back', async () => {
    const request = clipRequest('1718000000-100001');
    const { shell } = renderResolvePage({ folder: { requests: [request] } });
    scriptedRuns(shell);
    await firstPoll();
    const dialog = screen.getByRole('dialog', { name: 'Add your interview' });
    await act(async () => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Create interview' }));
      await settle();
    });
    const saved = JSON.parse(String(shell.callsOf('save_project')[0]!.args.manifestJson)) as Record<string, unknown>;
    expect(saved.resolveOrigin).toEqual(request.source);
    expect(shell.calls.map((call) => call.command).filter((name) => name.startsWith('resolve_') && name !== 'resolve_status')).toEqual([
      'resolve_consume_source',
    ]);
  });
});

describe('outside the shell', () => {
  it('polls nothing and takes nothing up', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const shell = testShell(false, {});
    const context = createPageContext(shell, memoryStorage(), fixedFreshness());
    render(createElement(App, { context }));
    await act(async () => {
      vi.advanceTimersByTime(60_000);
      await settle();
    });
    expect(shell.calls.filter((call) => call.operation.startsWith('resolve_'))).toEqual([]);
  });
});
