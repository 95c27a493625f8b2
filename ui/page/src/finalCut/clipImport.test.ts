import { describe, expect, it } from 'vitest';
import { beginWork } from '../core';
import { interviewStore } from '../interview';
import { newProjectDocument } from '../project';
import { recordingInspection, settle, testPage } from '../transcription/testSupport';
import { CLIP_RECORDING_MISSING, importFinalCutClip, LOCATE_MISMATCH, locateFinalCutRecording, WAIT_TEXT } from './clipImport';
import './mount';
import { parseFcpxmlClip } from './readClip';
import { CLIP_MEDIA_PATH, clipDocument } from './testSupport';

// The clip's recording: an hour at 25 fps, 1920 × 1080.
const CLIP = clipDocument();
const origin = parseFcpxmlClip(CLIP);

function inspectionOf(path: string, change: { duration?: number; fps?: number; width?: number; video?: boolean } = {}) {
  const base = recordingInspection(path);
  const durationSeconds = change.duration ?? 3600;
  return {
    ...base,
    durationSeconds,
    sourceMedia:
      change.video === false
        ? null
        : { ...base.sourceMedia!, durationSeconds, fps: change.fps ?? 25, width: change.width ?? 1920, height: 1080 },
  };
}

function pageWithProject(inspection: unknown) {
  const page = testPage({ inspect_media: () => inspection, final_cut_media_available: () => true });
  const document = { ...newProjectDocument('Harbour', null, undefined, page.context.fresh), finalCutOrigin: origin };
  page.store.update({ project: { document, folder: '/projects/Harbour', srtText: '' } });
  return page;
}

describe('Locate recording', () => {
  const moved = '/media/moved/Harbour interview.mov';
  it.each([
    ['the same recording', {}, true],
    ['0.15 s shorter', { duration: 3599.85 }, true],
    ['0.25 s shorter', { duration: 3599.75 }, false],
    ['0.25 s longer', { duration: 3600.25 }, false],
    ['at 25.005 fps', { fps: 25.005 }, true],
    ['at 25.02 fps', { fps: 25.02 }, false],
    ['1 pixel narrower', { width: 1919 }, false],
    ['without video', { video: false }, false],
  ])('with a file %s', async (_, change, accepted) => {
    const page = pageWithProject(inspectionOf(moved, change));
    page.shell.answerDialog('open', moved);
    await locateFinalCutRecording(page.context);
    const document = page.store.get().project!.document;
    if (accepted) {
      expect(page.store.get().importAlert).toBe('');
      expect(document.sourceMediaPath).toBe(moved);
      expect(document.exportSettings.sourcePath).toBe(moved);
      expect(document.finalCutOrigin?.path).toBe(moved);
      expect(page.shell.callsOf('save_project')).toHaveLength(1);
    } else {
      expect(page.store.get().importAlert).toBe(LOCATE_MISMATCH);
      expect(document.finalCutOrigin?.path).toBe(CLIP_MEDIA_PATH);
      expect(page.shell.callsOf('save_project')).toHaveLength(0);
    }
  });
});

describe('Locate recording of a project', () => {
  const moved = '/media/moved/Harbour interview.mov';
  it.each([
    { during: 'nothing', relinkedOpen: true },
    { during: 'another project opening', relinkedOpen: false },
  ])('relinks the project it was pressed for, with $during during the inspection', async ({ during, relinkedOpen }) => {
    const page = pageWithProject(null);
    const harbour = page.store.get().project!;
    page.disk.folders.set(harbour.folder!, { document: structuredClone(harbour.document) as never, srtText: '' });
    let inspected: () => void = () => {};
    page.shell.answer('inspect_media', () => new Promise((resolve) => (inspected = () => resolve(inspectionOf(moved)))));
    page.shell.answerDialog('open', moved);
    const locating = locateFinalCutRecording(page.context);
    await settle();
    const other = { ...newProjectDocument('Orchard', null, undefined, page.context.fresh), finalCutOrigin: origin };
    if (during !== 'nothing') page.store.update({ project: { document: other, folder: '/projects/Orchard', srtText: '' } });
    inspected();
    await locating;

    expect(page.disk.folders.get(harbour.folder!)!.document).toMatchObject({ sourceMediaPath: moved, finalCutOrigin: { path: moved } });
    const open = page.store.get().project!.document;
    expect(open.id).toBe(relinkedOpen ? harbour.document.id : other.id);
    expect(open.sourceMediaPath).toBe(relinkedOpen ? moved : '');
    expect(page.disk.folders.has('/projects/Orchard')).toBe(false);
  });
});

describe('a dropped clip', () => {
  it('is refused while a transcription runs, and the open project is not saved', async () => {
    const page = pageWithProject(inspectionOf(CLIP_MEDIA_PATH));
    beginWork(page.context, 'transcription');
    await importFinalCutClip(page.context, CLIP);
    expect(page.store.get().importAlert).toBe(WAIT_TEXT);
    expect(interviewStore(page.context).get().open).toBe(false);
    expect(page.shell.callsOf('save_project')).toHaveLength(0);
  });

  it('whose recording is missing waits at step 2, and Locate recording finishes the import', async () => {
    const page = pageWithProject(inspectionOf(CLIP_MEDIA_PATH));
    page.shell.answer('final_cut_media_available', () => false);
    await importFinalCutClip(page.context, CLIP);
    const dialog = interviewStore(page.context);
    expect(page.shell.callsOf('save_project')).toHaveLength(1);
    expect(dialog.get()).toMatchObject({ open: true, step: 2, name: 'Harbour interview A', sourcePath: null });
    expect(page.store.get().importAlert).toBe(CLIP_RECORDING_MISSING);

    const found = '/media/found/Harbour interview.mov';
    page.shell.answer('inspect_media', () => inspectionOf(found));
    page.shell.answerDialog('open', found);
    await locateFinalCutRecording(page.context);
    await settle();
    expect(page.store.get().importAlert).toBe('');
    expect(dialog.get().sourcePath).toBe(found);
    expect(dialog.get().finalCutClip?.path).toBe(found);
  });

  it('that is no clip shows the reader\'s refusal', async () => {
    const page = pageWithProject(inspectionOf(CLIP_MEDIA_PATH));
    await importFinalCutClip(page.context, '<fcpxml version="1.10"><resources/></fcpxml>');
    expect(page.store.get().importAlert).not.toBe('');
    expect(interviewStore(page.context).get().open).toBe(false);
  });
});
