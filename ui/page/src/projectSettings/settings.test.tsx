import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../App';
import type { PageContext } from '../core';
import { interviewStore, resetNewInterview } from '../interview';
import type { ProjectDocument } from '../model';
import { newProjectDocument } from '../project';
import { recordingInspection, settle, testPage } from '../transcription/testSupport';

function openWith(context: PageContext, document: ProjectDocument) {
  act(() => context.store.update({ project: { document, folder: '/projects/Harbour', srtText: '' }, projectSettingsOpen: true }));
}

function renderSettings(extra: Partial<ProjectDocument> = {}) {
  const page = testPage();
  // Past Getting started, which a first start opens over the page.
  page.store.update({ personalisation: { version: 1, completed: true, platforms: ['recording'], sources: [] } });
  render(<App context={page.context} />);
  const document = { ...newProjectDocument('Harbour', recordingInspection().sourceMedia, undefined, page.context.fresh), ...extra };
  openWith(page.context, document);
  const dialog = () => screen.getByRole('dialog', { name: 'Project settings' });
  const stored = () => page.store.get().project!.document;
  return { ...page, dialog, stored };
}

function showAdvanced(dialog: HTMLElement) {
  if (within(dialog).queryByLabelText('Timecode offset')) return;
  fireEvent.click(within(dialog).getByRole('button', { name: 'Advanced settings +' }));
}

afterEach(async () => {
  cleanup();
  await settle();
});

describe('the project settings fields', () => {
  it.each<{ field: string; typed: string; expected: Record<string, unknown> }>([
    { field: 'Frame rate', typed: '0', expected: { exportSettings: expect.objectContaining({ fps: 25, timelineOffsetFps: 25 }) } },
    { field: 'Frame rate', typed: '', expected: { exportSettings: expect.objectContaining({ fps: 25, timelineOffsetFps: 25 }) } },
    { field: 'Frame rate', typed: '-30', expected: { exportSettings: expect.objectContaining({ fps: 25, timelineOffsetFps: 25 }) } },
    { field: 'Frame rate', typed: '29.97', expected: { exportSettings: expect.objectContaining({ fps: 29.97, timelineOffsetFps: 29.97 }) } },
    { field: 'Cut padding', typed: '', expected: { cutPaddingSeconds: 0 } },
    { field: 'Cut padding', typed: '-1', expected: { cutPaddingSeconds: 0 } },
    { field: 'Cut padding', typed: '0.35', expected: { cutPaddingSeconds: 0.35 } },
    { field: 'Leading handle', typed: '-0.2', expected: { leadingHandleSeconds: 0 } },
    { field: 'Trailing handle', typed: '0.3', expected: { trailingHandleSeconds: 0.3 } },
  ])('$field typed as "$typed" stores $expected', ({ field, typed, expected }) => {
    const { dialog, stored } = renderSettings({ exportSettings: { ...newProjectDocument('x').exportSettings, fps: 50, timelineOffsetFps: 50 } });
    showAdvanced(dialog());
    const input = within(dialog()).getByLabelText(field) as HTMLInputElement;
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: typed } });
    expect(stored()).toMatchObject(expected);
    // The field keeps what was typed until it loses focus, then shows what is stored.
    expect(input.value).toBe(typed);
    fireEvent.blur(input);
    expect(Number(input.value)).toBe(field === 'Frame rate' ? stored().exportSettings.fps : (Object.values(expected)[0] as number));
  });

  it('keeps the offset in seconds with the timecode text at the timeline rate', () => {
    const { dialog, stored } = renderSettings();
    showAdvanced(dialog());
    const steps: { field: string; typed: string; seconds: number }[] = [
      { field: 'Timecode offset', typed: '00:00:10:12', seconds: 10.48 },
      { field: 'Frame rate', typed: '50', seconds: 10.24 },
      // A text that does not read as a timecode is kept as typed; the seconds stay.
      { field: 'Timecode offset', typed: '10 s', seconds: 10.24 },
    ];
    for (const step of steps) {
      fireEvent.change(within(dialog()).getByLabelText(step.field), { target: { value: step.typed } });
      expect(stored().exportSettings.timelineOffsetSeconds).toBeCloseTo(step.seconds, 9);
    }
    expect(stored().exportSettings.timelineOffsetTimecode).toBe('10 s');
  });

  it('natural passage timing needs a transcribed recording', () => {
    const fromTranscript = renderSettings({ preciseCuts: false });
    const box = within(fromTranscript.dialog()).getByLabelText('Natural passage timing') as HTMLInputElement;
    expect({ checked: box.checked, disabled: box.disabled }).toEqual({ checked: false, disabled: true });
    expect(within(fromTranscript.dialog()).getByText('Link a recording to enable.')).toBeTruthy();
    cleanup();

    const transcribed = renderSettings({
      preciseCuts: false,
      transcription: {
        sourcePath: '/media/Interview.final.mov',
        sourceName: 'Interview.final.mov',
        model: 'large-v3',
        engineVersion: 'whisper.cpp',
        language: 'auto',
        audioStream: 1,
        durationSeconds: 62.4,
        createdAt: '2025-03-01T10:00:00.000Z',
      },
    });
    const enabled = within(transcribed.dialog()).getByLabelText('Natural passage timing') as HTMLInputElement;
    expect(within(transcribed.dialog()).getByText('Checks spoken-word boundaries against the audio.')).toBeTruthy();
    fireEvent.click(enabled);
    fireEvent.change(within(transcribed.dialog()).getByLabelText('Transcriber model'), { target: { value: 'large-v3' } });
    expect(transcribed.stored()).toMatchObject({ preciseCuts: true, transcriberModel: 'large-v3' });
  });

  it('shares its advanced section with the new-interview dialog, whose reset folds it', () => {
    const { dialog, context } = renderSettings();
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Advanced settings +' }));
    expect(interviewStore(context).get().advancedOpen).toBe(true);
    expect(within(dialog()).getByRole('button', { name: 'Advanced settings −' })).toBeTruthy();
    act(() => resetNewInterview(context));
    expect(interviewStore(context).get().advancedOpen).toBe(false);
  });
});

describe('closing the project settings', () => {
  it('"Done", "×" and the backdrop close it and save what was changed; closing with nothing changed writes nothing', async () => {
    const { dialog, shell, disk, store } = renderSettings();
    fireEvent.change(within(dialog()).getByLabelText('Frame rate'), { target: { value: '24' } });
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Close' }));
    expect(store.get().projectSettingsOpen).toBe(false);
    await act(settle);
    expect(disk.folders.get('/projects/Harbour')!.document.exportSettings).toMatchObject({ fps: 24, timelineOffsetFps: 24 });
    act(() => store.update({ projectSettingsOpen: true }));
    fireEvent.change(within(dialog()).getByLabelText('Frame rate'), { target: { value: '30' } });
    fireEvent.click(document.querySelector('.modal-backdrop')!);
    expect(store.get().projectSettingsOpen).toBe(false);
    await act(settle);
    expect(disk.folders.get('/projects/Harbour')!.document.exportSettings).toMatchObject({ fps: 30 });
    act(() => store.update({ projectSettingsOpen: true }));
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Close' }));
    expect(shell.callsOf('save_project')).toHaveLength(2);

    // The Vision screen's "⚙" opens the same dialog.
    act(() => store.update({ screen: 'vision' }));
    fireEvent.click(screen.getByRole('button', { name: 'Project settings' }));
    await act(async () => {
      fireEvent.click(within(dialog()).getByRole('button', { name: 'Done' }));
      await settle();
    });
    expect(store.get().projectSettingsOpen).toBe(false);
    expect(shell.callsOf('save_project')).toHaveLength(3);
  });

  it('a failed save after "Done" is shown in the toast', async () => {
    const { dialog, disk, store } = renderSettings();
    disk.failWrites('/projects/Harbour', 'Could not write project.json: No space left on device (os error 28)');
    await act(async () => {
      fireEvent.click(within(dialog()).getByRole('button', { name: 'Done' }));
      await settle();
    });
    expect(store.get().toast).toBe('Could not write project.json: No space left on device (os error 28)');
  });
});
