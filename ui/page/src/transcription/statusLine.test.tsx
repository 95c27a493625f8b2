import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { PageContextProvider } from '../core';
import { newProjectDocument } from '../project';
import { TranscriptionStatusLine } from './ModelDownloadStatus';
import { runTranscription } from './run';
import { isTranscribing } from './state';
import { startTranscriptionServices } from './services';
import { recordingInspection, scriptedRuns, settle, testPage, TWO_CUES } from './testSupport';

afterEach(async () => {
  cleanup();
  await settle();
});

/** The status line of the project Second, whose run starts after First's. */
function twoProjects() {
  const { shell, context, store } = testPage();
  const stop = startTranscriptionServices(context);
  const runs = scriptedRuns(shell);
  render(
    <PageContextProvider value={context}>
      <TranscriptionStatusLine />
    </PageContextProvider>,
  );
  const line = () => screen.getByTestId('transcription-status-line').textContent;
  const first = newProjectDocument('First', recordingInspection().sourceMedia, undefined, context.fresh);
  const second = newProjectDocument('Second', recordingInspection().sourceMedia, undefined, context.fresh);
  shell.answer('save_project', (args: Record<string, unknown>) => args.existingFolder);
  return { shell, context, store, stop, runs, line, first, second };
}

it('follows the run started last, also after the first run has ended, until its own outcome', async () => {
  const { shell, context, store, stop, runs, line, first, second } = twoProjects();
  act(() => store.update({ project: { document: second, folder: '/projects/Second', srtText: '' } }));
  expect(line()).toBe('Preparing your transcript');

  await act(async () => {
    void runTranscription(context, recordingInspection(), first, '/projects/First');
    void runTranscription(context, recordingInspection(), second, '/projects/Second');
    await settle();
  });
  expect(line()).toBe('Preparing audio · 0:00');
  act(() => shell.emit('transcription-progress', { jobId: runs[0]!.args.jobId, percent: 80, stage: 'Transcribing' }));
  expect(line()).toBe('Preparing audio · 0:00');
  act(() => shell.emit('transcription-progress', { jobId: runs[1]!.args.jobId, percent: 41.6, stage: 'Transcribing' }));
  expect(line()).toBe('Transcribing · 42% · 0:00');

  shell.answer('load_project', () => ['/projects/First', JSON.stringify(first), '']);
  await act(() => runs[0]!.succeed());
  expect(line()).toBe('Transcribing · 42% · 0:00');
  await act(() => runs[1]!.succeed(TWO_CUES));
  expect(line()).toBe('2 transcript lines ready');
  stop();
});

// The shown run ending first takes its line with it; the page stays busy while the other
// run goes on, and that run shows no progress of its own.
it.each([
  { ends: 'succeeds', line: '2 transcript lines ready' },
  { ends: 'fails', line: 'Preparing your transcript' },
])('when the shown run $ends before the other, the line reads "$line" until the other ends', async ({ ends, line: after }) => {
  const { shell, context, store, stop, runs, line, first, second } = twoProjects();
  shell.answer('load_project', () => ['/projects/First', JSON.stringify(first), '']);
  act(() => store.update({ project: { document: second, folder: '/projects/Second', srtText: '' } }));
  await act(async () => {
    void runTranscription(context, recordingInspection(), first, '/projects/First');
    void runTranscription(context, recordingInspection(), second, '/projects/Second');
    await settle();
  });
  act(() => shell.emit('transcription-progress', { jobId: runs[1]!.args.jobId, percent: 41.6, stage: 'Transcribing' }));
  expect(line()).toBe('Transcribing · 42% · 0:00');

  if (ends === 'succeeds') await act(() => runs[1]!.succeed(TWO_CUES));
  else await act(() => runs[1]!.fail('OV_TRANSCRIPTION_FAILURE|memory|137|Out of memory'));
  expect(line()).toBe(after);
  expect(isTranscribing(context)).toBe(true);
  // The other run's progress is not shown as the open project's.
  act(() => shell.emit('transcription-progress', { jobId: runs[0]!.args.jobId, percent: 80, stage: 'Transcribing' }));
  expect(line()).toBe(after);

  await act(() => runs[0]!.succeed());
  expect(isTranscribing(context)).toBe(false);
  stop();
});
