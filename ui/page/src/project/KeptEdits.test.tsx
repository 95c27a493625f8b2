import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { PageContextProvider } from '../core';
import { press, settle, testPage, textOf } from '../transcription/testSupport';
import { projectCommands } from './commands';
import { projectDigest } from './digest';
import { manifestJson, newProjectDocument } from './document';
import { editProject, saveHandEditsNow } from './handEdits';
import { RescueOffer } from './KeptEdits';
import { rescueOfferText } from './rescue';

afterEach(cleanup);

const REASON = 'Could not save project details: No space left on device (os error 28)';
const MOVED = '/projects/Moved/Harbour';

interface Case {
  /** Whose document the copy holds. */
  kept: 'this project' | 'another project';
  /** The folder the copy was kept for: the open one, or where the project was before it moved. */
  keptFor: 'this folder' | 'its old folder';
  /** Whether the project.json changed since the kept document was read from it. */
  changedSince?: boolean;
  /** The transcript the copy holds; null for one kept from a hand-over without it. */
  keptCues?: string | null;
  writes: 'succeed' | 'fail';
}

// A project open from its folder, for which Orvane kept a copy of a document when it last
// ended. The copies answer as Orvane's do: by folder, else by id for a folder that has gone.
async function openWithKeptCopy({ kept, keptFor, changedSince = false, keptCues = 'kept cues', writes }: Case) {
  const test = testPage({ hold_project_edit: null, release_project_edit: null });
  const { context, shell, disk, store } = test;
  const document = newProjectDocument('Harbour', undefined, undefined, context.fresh);
  const folder = await projectCommands(shell).writeProject({ existingFolder: null, projectName: 'Harbour', document, srtText: 'disk cues' });
  const digest = projectDigest(textOf(disk.folders.get(folder)!));
  const other = newProjectDocument('Orchard', undefined, undefined, context.fresh);
  const copy = { ...(kept === 'this project' ? document : other), directorVision: 'Open on the tide.' };
  const copies = new Map([[keptFor === 'this folder' ? folder : MOVED, copy]]);
  shell.answer('rescued_project_edit', ({ folder: asked, projectId }: Record<string, unknown>) => {
    const found = [...copies].find(([at, held]) => at === asked || (!disk.folders.has(at) && held.id === projectId));
    if (!found) return null;
    const [at, held] = found;
    const transcript = keptCues === null ? {} : { srtText: keptCues };
    return { folder: at, manifestJson: manifestJson(held), ...transcript, keptAt: '2026-12-17T19:00:00Z', reason: REASON, storedDigest: changedSince ? 'another digest' : digest };
  });
  shell.answer('discard_rescued_project_edit', ({ folder: at }: Record<string, unknown>) => void copies.delete(String(at)));
  if (writes === 'fail') disk.failWrites(folder, 'No space left on device');
  store.update({ project: { document, folder, srtText: 'disk cues', storedDigest: digest }, screen: 'vision' });
  render(
    <PageContextProvider value={context}>
      <RescueOffer />
    </PageContextProvider>,
  );
  await settle();
  return { ...test, folder, copies, stored: () => disk.folders.get(folder)! };
}

describe('the copy Orvane kept when it could not write a project', () => {
  it.each([
    { keptFor: 'this folder', where: 'its own folder', keptCues: 'kept cues', savedCues: 'kept cues' },
    { keptFor: 'its old folder', where: 'the folder it was moved to', keptCues: 'kept cues', savedCues: 'kept cues' },
    // Kept from a hand-over that left the transcript to the one on disk: that one stays.
    { keptFor: 'its old folder', where: 'the folder it was moved to', keptCues: null, savedCues: 'disk cues' },
  ] as const)('kept for $keptFor with cues $keptCues, it is offered in $where, saying why; restored, it is saved there and the copy goes', async ({ keptFor, keptCues, savedCues }) => {
    const { store, copies, stored } = await openWithKeptCopy({ kept: 'this project', keptFor, keptCues, writes: 'succeed' });
    expect(screen.getByRole('dialog').textContent).toContain(rescueOfferText({ projectName: 'Harbour', reason: REASON, changedSince: false }));
    await press(screen.getByRole('button', { name: 'Restore' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(store.get().project?.document.directorVision).toBe('Open on the tide.');
    expect(store.get().visionText).toBe('Open on the tide.');
    expect(stored().document.directorVision).toBe('Open on the tide.');
    expect(stored().srtText).toBe(savedCues);
    expect(store.get().project?.srtText).toBe(savedCues);
    expect(copies.size).toBe(0);
  });

  it('restored while the project cannot be written, the copy stays until a later save holds it, and is offered no more', async () => {
    const { context, disk, store, folder, copies, stored } = await openWithKeptCopy({ kept: 'this project', keptFor: 'this folder', writes: 'fail' });
    await press(screen.getByRole('button', { name: 'Restore' }));
    expect(store.get().project?.document.directorVision).toBe('Open on the tide.');
    expect(stored().document.directorVision).toBe('');
    expect(copies.size).toBe(1);

    // Room again: the next save writes the restored document with the work done since.
    disk.allowWrites(folder);
    editProject(context, { brief: { ...store.get().project!.document.brief, targetDurationMinutes: 4 } });
    await saveHandEditsNow(context);
    expect(stored().document).toMatchObject({ directorVision: 'Open on the tide.', brief: { targetDurationMinutes: 4 } });
    expect(copies.size).toBe(0);
  });

  it('kept from a project.json that changed since, the offer says that restoring replaces the change', async () => {
    await openWithKeptCopy({ kept: 'this project', keptFor: 'this folder', changedSince: true, writes: 'succeed' });
    expect(screen.getByRole('dialog').textContent).toContain(rescueOfferText({ projectName: 'Harbour', reason: REASON, changedSince: true }));
    expect(screen.getByRole('dialog').textContent).toContain('restoring replaces those changes');
  });

  it('discarded, the copy goes and the document stays as the folder holds it', async () => {
    const { store, copies } = await openWithKeptCopy({ kept: 'this project', keptFor: 'its old folder', writes: 'succeed' });
    await press(screen.getByRole('button', { name: 'Discard' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(store.get().project?.document.directorVision).toBe('');
    expect(copies.size).toBe(0);
  });

  it('kept for another project that had this folder, it is not offered', async () => {
    const { copies } = await openWithKeptCopy({ kept: 'another project', keptFor: 'this folder', writes: 'succeed' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(copies.size).toBe(1);
  });
});
