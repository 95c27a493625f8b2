import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { PageContextProvider } from '../core';
import { press, settle, testPage } from '../transcription/testSupport';
import { projectCommands } from './commands';
import { manifestJson, newProjectDocument } from './document';
import { RescueOffer } from './KeptEdits';
import { rescueOfferText } from './rescue';

afterEach(cleanup);

const REASON = 'Could not save project details: No space left on device (os error 28)';

// A project open from its folder, for which Orvane kept a copy of `kept` when it last ended.
async function openWithKeptCopy(kept: 'this project' | 'another project', writes: 'succeed' | 'fail') {
  const test = testPage({ hold_project_edit: null, discard_rescued_project_edit: null });
  const { context, shell, disk, store } = test;
  const document = newProjectDocument('Harbour', undefined, undefined, context.fresh);
  const folder = await projectCommands(shell).writeProject({ existingFolder: null, projectName: 'Harbour', document, srtText: 'disk cues' });
  const other = newProjectDocument('Orchard', undefined, undefined, context.fresh);
  const copy = { ...(kept === 'this project' ? document : other), directorVision: 'Open on the tide.' };
  shell.answer('rescued_project_edit', ({ folder: asked }: Record<string, unknown>) =>
    asked === folder ? { manifestJson: manifestJson(copy), srtText: 'kept cues', keptAt: '2026-12-17T19:00:00Z', reason: REASON } : null,
  );
  if (writes === 'fail') disk.failWrites(folder, 'No space left on device');
  store.update({ project: { document, folder, srtText: 'disk cues' }, screen: 'vision' });
  render(
    <PageContextProvider value={context}>
      <RescueOffer />
    </PageContextProvider>,
  );
  await settle();
  const discarded = () => shell.callsOf('discard_rescued_project_edit').map(({ args }) => args.folder);
  return { ...test, folder, discarded, stored: () => disk.folders.get(folder)! };
}

describe('the copy Orvane kept when it could not write a project', () => {
  it('is offered when that project opens, saying why; restored, it is the open document, saved, and the copy goes', async () => {
    const { store, folder, discarded, stored } = await openWithKeptCopy('this project', 'succeed');
    expect(screen.getByRole('dialog').textContent).toContain(rescueOfferText({ projectName: 'Harbour', reason: REASON }));
    await press(screen.getByRole('button', { name: 'Restore' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(store.get().project?.document.directorVision).toBe('Open on the tide.');
    expect(store.get().visionText).toBe('Open on the tide.');
    expect(stored().document.directorVision).toBe('Open on the tide.');
    expect(stored().srtText).toBe('kept cues');
    expect(discarded()).toEqual([folder]);
  });

  it('restored while the project still cannot be written, the copy stays for the next time', async () => {
    const { store, discarded, stored } = await openWithKeptCopy('this project', 'fail');
    await press(screen.getByRole('button', { name: 'Restore' }));
    expect(store.get().project?.document.directorVision).toBe('Open on the tide.');
    expect(stored().document.directorVision).toBe('');
    expect(discarded()).toEqual([]);
  });

  it('discarded, the copy goes and the document stays as the folder holds it', async () => {
    const { store, folder, discarded } = await openWithKeptCopy('this project', 'succeed');
    await press(screen.getByRole('button', { name: 'Discard' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(store.get().project?.document.directorVision).toBe('');
    expect(discarded()).toEqual([folder]);
  });

  it('kept for another project that had this folder, it is not offered', async () => {
    const { discarded } = await openWithKeptCopy('another project', 'succeed');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(discarded()).toEqual([]);
  });
});
