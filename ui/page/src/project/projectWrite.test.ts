import { afterEach, describe, expect, it } from 'vitest';
import type { PageContext } from '../core';
import type { ProjectDocument } from '../model';
import { settle, testPage, textOf } from '../transcription/testSupport';
import { projectCommands } from './commands';
import { projectDigest } from './digest';
import { newProjectDocument } from './document';
import { editProject, saveHandEditsNow } from './handEdits';
import { saveWorkIntoProject } from './ownership';
import { pendingChange } from './pendingChanges';
import { storedPendingChanges, updateStoredProject, writeStoredPending } from './projectWrite';
import { openProject } from './session';

afterEach(settle);

const ANOTHER_WRITER = { name: 'Harbour', directorVision: 'Written by another program.' };

async function setUp(open: boolean) {
  const test = testPage({ hold_project_edit: null, release_project_edit: null, keep_project_edit: { revision: 1 } });
  const { context, shell, disk } = test;
  const document = newProjectDocument('Harbour', undefined, undefined, context.fresh);
  const folder = await projectCommands(shell).writeProject({ existingFolder: null, projectName: 'Harbour', document, srtText: 'cues' });
  if (open) expect(await openProject(context, folder)).toBe(true);
  const anotherWriterChangesIt = () => disk.folders.set(folder, { document: { ...disk.folders.get(folder)!.document, ...ANOTHER_WRITER }, srtText: 'cues' });
  const held = () => shell.callsOf('hold_project_edit').map(({ args }) => ({ folder: args.folder, document: JSON.parse(String(args.manifestJson)) as ProjectDocument }));
  return { ...test, document, folder, anotherWriterChangesIt, held, onDisk: () => disk.folders.get(folder)!.document };
}

// Every writer of project.json goes one way: over another writer's change it is refused and
// its change stays pending (and handed over), never written over the other's.
const writers: { writer: string; open: boolean; write(context: PageContext, document: ProjectDocument, folder: string): Promise<unknown> }[] = [
  {
    writer: 'work into the open project',
    open: true,
    write: (context, document, folder) => saveWorkIntoProject(context, { projectId: document.id, folder }, (current) => ({ ...current, exports: [{ planId: 'v1' } as never] })),
  },
  {
    writer: 'work into a stored project',
    open: false,
    write: (context, document, folder) => saveWorkIntoProject(context, { projectId: document.id, folder }, (current) => ({ ...current, exports: [{ planId: 'v1' } as never] })),
  },
  {
    writer: 'a stored project’s write-back',
    open: false,
    // Its caller says what went wrong; here, the toast.
    write: (context, document, folder) =>
      updateStoredProject(context, { projectId: document.id, folder, change: (current) => ({ ...current, exports: [{ planId: 'v1' } as never] }) }).catch((error: unknown) =>
        context.store.update({ toast: String(error) }),
      ),
  },
  {
    writer: 'a hand edit',
    open: true,
    write: async (context) => {
      editProject(context, { exports: [{ planId: 'v1' } as never] }, 'at-once');
      await saveHandEditsNow(context);
    },
  },
];

describe('one write path for every writer', () => {
  it.each(writers)('$writer over another writer’s change is refused and kept pending and handed over', async ({ open, write }) => {
    const { context, shell, disk, store, document, folder, anotherWriterChangesIt, held, onDisk } = await setUp(open);
    if (open) {
      anotherWriterChangesIt();
    } else {
      // The other program writes between the stored project's read and its write.
      shell.answer('load_project', () => {
        const read = [folder, textOf(disk.folders.get(folder)!), 'cues'];
        anotherWriterChangesIt();
        return read;
      });
    }
    await write(context, document, folder);
    await settle();
    expect(onDisk()).toMatchObject(ANOTHER_WRITER);
    expect(store.get().toast).toContain('was changed outside Orvane');
    const kept = open ? pendingChange(context)?.document : storedPendingChanges(context)[0]?.document;
    expect(kept?.exports).toEqual([{ planId: 'v1' }]);
    expect(held().at(-1)).toMatchObject({ folder, document: { exports: [{ planId: 'v1' }] } });
  });

  it.each(writers)('$writer moves the digest on: many of them, then a hand edit, are all written', async ({ open, write }) => {
    const { context, disk, store, document, folder, onDisk } = await setUp(open);
    for (let round = 0; round < 300; round++) await write(context, document, folder);
    if (!open) expect(await openProject(context, folder)).toBe(true);
    editProject(context, { directorVision: 'A plain hand edit.' }, 'at-once');
    await saveHandEditsNow(context);
    expect(store.get().toast).toBe('');
    expect(onDisk()).toMatchObject({ directorVision: 'A plain hand edit.', exports: [{ planId: 'v1' }] });
    expect(store.get().project?.storedDigest).toBe(projectDigest(textOf(disk.folders.get(folder)!)));
  });

  it('a stored project’s change that failed is built upon by the next one and written before the project opens', async () => {
    const { context, disk, shell, document, folder, onDisk } = await setUp(false);
    disk.failWrites(folder, 'No space left on device');
    await saveWorkIntoProject(context, { projectId: document.id, folder }, (current) => ({ ...current, directorVision: 'first result' }));
    await saveWorkIntoProject(context, { projectId: document.id, folder }, (current) => ({ ...current, exports: [{ planId: 'v1' } as never] }));
    expect(storedPendingChanges(context)).toHaveLength(1);
    expect(storedPendingChanges(context)[0]!.document).toMatchObject({ directorVision: 'first result', exports: [{ planId: 'v1' }] });

    disk.allowWrites(folder);
    expect(await openProject(context, folder)).toBe(true);
    expect(onDisk()).toMatchObject({ directorVision: 'first result', exports: [{ planId: 'v1' }] });
    expect(storedPendingChanges(context)).toEqual([]);
    // Written, Orvane lets go of what it held for it.
    expect(shell.callsOf('release_project_edit').map(({ args }) => args.folder)).toEqual([folder]);
    expect(await writeStoredPending(context, folder)).toBeNull();
  });

  it.each(['is kept as a copy', 'cannot be kept either'])('a replaced project whose write fails and %s leaves the newer project’s change pending', async (keeping) => {
    const { context, shell, store, folder } = await setUp(true);
    if (keeping === 'cannot be kept either') shell.fail('keep_project_edit', 'Could not keep the unsaved changes: No space left on device (os error 28)');
    const orchard = newProjectDocument('Orchard', undefined, undefined, context.fresh);
    const orchardFolder = await projectCommands(shell).writeProject({ existingFolder: null, projectName: 'Orchard', document: orchard, srtText: '' });
    let failWrite: () => void = () => undefined;
    const harbourWrites = new Promise<void>((wrote) =>
      shell.answer('save_project', (args: Record<string, unknown>) => {
        if (args.existingFolder !== folder) return args.existingFolder;
        wrote();
        return new Promise((_, reject) => (failWrite = () => reject('No space left on device')));
      }),
    );
    editProject(context, { directorVision: 'Harbour line.' });
    // Orchard takes Harbour's place, so Harbour's change is written into its own folder, and
    // Orchard is edited while that write is still underway.
    store.update({ project: { document: orchard, folder: orchardFolder, srtText: '' } });
    await harbourWrites;
    editProject(context, { directorVision: 'Orchard line.' });
    failWrite();
    await settle();
    expect(pendingChange(context)?.document.directorVision).toBe('Orchard line.');
  });
});
