import { afterEach, describe, expect, it } from 'vitest';
import type { PageContext } from '../core';
import type { Plan, ProjectDocument } from '../model';
import { isTranscribing, runTranscription } from '../transcription';
import { recordingInspection, scriptedRuns, settle, testPage, textOf, TWO_CUES } from '../transcription/testSupport';
import { storeEverythingNow } from './closing';
import { projectCommands } from './commands';
import { newProjectDocument } from './document';
import { saveWorkIntoProject } from './ownership';
import { NOT_THIS_PROJECT } from './projectWrite';
import { openProject, saveProject, updateProject } from './session';

const inspection = recordingInspection();

async function storedProject(context: PageContext, name: string) {
  const document = newProjectDocument(name, inspection.sourceMedia, undefined, context.fresh);
  const folder = await projectCommands(context.shell).writeProject({ existingFolder: null, projectName: name, document, srtText: '' });
  return { document, folder };
}

function makeOpen(context: PageContext, project: { document: ProjectDocument; folder: string }) {
  context.store.update({ project: { document: project.document, folder: project.folder, srtText: '' } });
}

afterEach(async () => {
  await settle();
});

describe('a run’s outcome goes into the project that started it', () => {
  const cases = [
    { during: 'nothing', outcome: 'success', appliedToOpen: true },
    { during: 'nothing', outcome: 'failure', appliedToOpen: true },
    { during: 'another project opened', outcome: 'success', appliedToOpen: false },
    { during: 'another project opened', outcome: 'failure', appliedToOpen: false },
    { during: 'the project reopened', outcome: 'success', appliedToOpen: true },
    { during: 'the project reopened', outcome: 'failure', appliedToOpen: true },
  ] as const;

  it.each(cases)('$during, $outcome', async ({ during, outcome, appliedToOpen }) => {
    const { shell, disk, context, store } = testPage();
    const runs = scriptedRuns(shell);
    const a = await storedProject(context, 'Harbour');
    const b = await storedProject(context, 'Orchard');
    const bStoredBefore = structuredClone(disk.folders.get(b.folder));
    makeOpen(context, a);
    const run = runTranscription(context, inspection, a.document, a.folder);
    await settle();
    if (during !== 'nothing') makeOpen(context, b);
    if (during === 'the project reopened') await openProject(context, a.folder);

    if (outcome === 'success') await runs[0]!.succeed();
    else await runs[0]!.fail('OV_TRANSCRIPTION_FAILURE|memory|137|Out of memory');
    await run;

    const storedA = disk.folders.get(a.folder)!;
    if (outcome === 'success') {
      expect(storedA.document.transcription).toMatchObject({ sourcePath: inspection.path, audioStream: 1, model: 'large-v3-turbo' });
      expect(storedA.document).not.toHaveProperty('transcriptionFailure');
      expect(storedA.srtText).toBe(TWO_CUES);
    } else {
      expect(storedA.document.transcriptionFailure).toMatchObject({ category: 'memory', exitStatus: 137 });
      expect(storedA.srtText).toBe('');
      expect(store.get().toast).toBe('Transcription needs attention: There was not enough memory to transcribe this recording.');
    }

    const open = store.get().project!;
    if (appliedToOpen) {
      expect(open.document.id).toBe(a.document.id);
      expect(open.document[outcome === 'success' ? 'transcription' : 'transcriptionFailure']).toBeDefined();
      expect(open.srtText).toBe(outcome === 'success' ? TWO_CUES : '');
    } else {
      expect(open.document).toEqual(b.document);
      expect(open.srtText).toBe('');
      expect(disk.folders.get(b.folder)).toEqual(bStoredBefore);
    }
    expect(shell.callsOf('save_project').every((call) => call.args.existingFolder !== b.folder)).toBe(true);
    expect(isTranscribing(context)).toBe(false);
  });

  it('two runs, the first ending first: each lands in its own project, and transcribing lasts until both have ended', async () => {
    const { shell, disk, context, store } = testPage();
    const runs = scriptedRuns(shell);
    const a = await storedProject(context, 'Harbour');
    const b = await storedProject(context, 'Orchard');
    makeOpen(context, a);
    const first = runTranscription(context, inspection, a.document, a.folder);
    makeOpen(context, b);
    const second = runTranscription(context, inspection, b.document, b.folder);
    await settle();

    await runs[0]!.succeed();
    await first;
    expect(disk.folders.get(a.folder)!.srtText).toBe(TWO_CUES);
    expect(store.get().project!.document.transcription).toBeUndefined();
    expect(isTranscribing(context)).toBe(true);

    await runs[1]!.succeed('1\n00:00:05,000 --> 00:00:06,000\nOrchard words.\n');
    await second;
    expect(store.get().project!.srtText).toContain('Orchard words.');
    expect(disk.folders.get(b.folder)!.document.transcription).toBeDefined();
    expect(disk.folders.get(a.folder)!.srtText).toBe(TWO_CUES);
    expect(isTranscribing(context)).toBe(false);
  });

  it('edits made during the run are kept, in the open project and in a stored one', async () => {
    const { shell, disk, context, store } = testPage();
    const runs = scriptedRuns(shell);
    const a = await storedProject(context, 'Harbour');
    const b = await storedProject(context, 'Orchard');

    makeOpen(context, a);
    const openRun = runTranscription(context, inspection, a.document, a.folder);
    updateProject(context, { directorVision: 'A story about the harbour.' });
    await runs[0]!.succeed();
    await openRun;
    expect(store.get().project!.document).toMatchObject({ directorVision: 'A story about the harbour.', transcription: {} });
    expect(disk.folders.get(a.folder)!.document).toMatchObject({ directorVision: 'A story about the harbour.' });

    makeOpen(context, b);
    const storedRun = runTranscription(context, inspection, b.document, b.folder);
    updateProject(context, { directorVision: 'Orchard vision.' });
    await saveProject(context);
    makeOpen(context, a);
    await runs[1]!.fail('plain failure');
    await storedRun;
    expect(disk.folders.get(b.folder)!.document).toMatchObject({
      directorVision: 'Orchard vision.',
      transcriptionFailure: { category: 'unknown' },
    });
  });

  it.each([
    { where: 'open', open: true },
    { where: 'stored', open: false },
  ])('a failed save of the $where project shows its text', async ({ open }) => {
    const { shell, disk, context, store } = testPage();
    const runs = scriptedRuns(shell);
    const a = await storedProject(context, 'Harbour');
    const b = await storedProject(context, 'Orchard');
    makeOpen(context, a);
    const run = runTranscription(context, inspection, a.document, a.folder);
    if (!open) makeOpen(context, b);
    disk.failWrites(a.folder, 'Could not save transcript: No space left on device (os error 28)');
    await runs[0]!.succeed();
    await run;
    expect(store.get().toast).toBe('Could not save transcript: No space left on device (os error 28)');
  });
});

describe('saving work into a stored project', () => {
  it('two results for the same stored project both stay', async () => {
    const { disk, context } = testPage();
    const a = await storedProject(context, 'Harbour');
    const owner = { projectId: a.document.id, folder: a.folder };
    const first = saveWorkIntoProject(context, owner, (document) => ({ ...document, directorVision: 'first' }));
    const second = saveWorkIntoProject(context, owner, (document) => ({ ...document, storyRequest: { clientJobId: 'j', status: 'failed', startedAt: 'x' } }));
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(disk.folders.get(a.folder)!.document).toMatchObject({ directorVision: 'first', storyRequest: { clientJobId: 'j' } });
  });

  it('a close waits for it from its first read of the folder to its write', async () => {
    const { shell, disk, context } = testPage();
    const a = await storedProject(context, 'Harbour');
    const storedCopy = disk.folders.get(a.folder)!;
    let releaseRead: () => void = () => {};
    shell.answer('load_project', () => new Promise((resolve) => (releaseRead = () => resolve([a.folder, textOf(storedCopy), storedCopy.srtText]))));
    const saving = saveWorkIntoProject(context, { projectId: a.document.id, folder: a.folder }, (document) => ({ ...document, directorVision: 'from work' }));
    let closed = false;
    const closing = storeEverythingNow(context).then(() => (closed = true));
    await settle();
    expect(closed).toBe(false);
    releaseRead();
    await closing;
    expect(disk.folders.get(a.folder)!.document.directorVision).toBe('from work');
    expect(await saving).toBe(true);
  });

  it('keeps members it does not know and the stored transcript', async () => {
    const { disk, context } = testPage();
    const a = await storedProject(context, 'Harbour');
    disk.folders.get(a.folder)!.document.laterMember = { kept: true };
    disk.folders.get(a.folder)!.srtText = TWO_CUES;
    await saveWorkIntoProject(context, { projectId: a.document.id, folder: a.folder }, (document) => ({ ...document, directorVision: 'v' }));
    expect(disk.folders.get(a.folder)).toMatchObject({ document: { laterMember: { kept: true }, directorVision: 'v' }, srtText: TWO_CUES });
  });

  it.each([
    {
      name: 'now holds another project',
      projectId: (id: string) => `another-${id}`,
      stored: {},
      toast: NOT_THIS_PROJECT,
    },
    {
      name: 'holds a project.json with a member of the wrong type',
      projectId: (id: string) => id,
      stored: { plans: 'none' },
      toast: 'This project cannot be saved: “plans” in project.json is not a list.',
    },
  ])('a folder that $name is not written', async ({ projectId, stored, toast }) => {
    const { shell, disk, context, store } = testPage();
    const a = await storedProject(context, 'Harbour');
    Object.assign(disk.folders.get(a.folder)!.document, stored);
    const before = structuredClone(disk.folders.get(a.folder));
    const writes = shell.callsOf('save_project').length;
    const addVersion = (document: ProjectDocument) => ({ ...document, plans: [{ id: 'v-new' } as Plan, ...document.plans] });
    const saved = await saveWorkIntoProject(context, { projectId: projectId(a.document.id), folder: a.folder }, addVersion);
    expect(saved).toBe(false);
    expect(store.get().toast).toBe(toast);
    expect(shell.callsOf('save_project')).toHaveLength(writes);
    expect(disk.folders.get(a.folder)).toEqual(before);
  });

  it('a project opened while its result was being written gets the result in memory too', async () => {
    const { shell, disk, context, store } = testPage();
    const a = await storedProject(context, 'Harbour');
    // The user's open of the project reads the folder before the result is written.
    const staleCopy = structuredClone(disk.folders.get(a.folder)!);
    let releaseWrite: () => void = () => {};
    shell.answer('save_project', (args: Record<string, unknown>) =>
      new Promise((resolve) => {
        releaseWrite = () => {
          disk.folders.set(String(args.existingFolder), { document: JSON.parse(String(args.manifestJson)), srtText: String(args.srtText) });
          resolve(args.existingFolder);
        };
      }),
    );
    const saving = saveWorkIntoProject(context, { projectId: a.document.id, folder: a.folder }, (document) => ({ ...document, directorVision: 'from work' }), { srtText: TWO_CUES });
    await settle();
    store.update({ project: { document: staleCopy.document as unknown as ProjectDocument, folder: a.folder, srtText: '' } });
    releaseWrite();
    await settle();
    releaseWrite();
    await saving;
    expect(store.get().project).toMatchObject({ document: { directorVision: 'from work' }, srtText: TWO_CUES });
  });
});

// A copy of a project folder has the same document id; it is another project.
describe('work goes by id and folder', () => {
  const COPY = '/projects/Harbour copy';
  it.each([
    { case: 'the copy open', askedFrom: 'original', openFolder: COPY, intoOpen: false },
    { case: 'the original open', askedFrom: 'original', openFolder: 'original', intoOpen: true },
    { case: 'the project open, asked before its first save gave it a folder', askedFrom: '', openFolder: 'original', intoOpen: true },
  ])('work asked from the original with $case lands in the original only', async ({ askedFrom, openFolder, intoOpen }) => {
    const { disk, context, store } = testPage();
    const a = await storedProject(context, 'Harbour');
    disk.folders.set(COPY, structuredClone(disk.folders.get(a.folder)!));
    const copyBefore = structuredClone(disk.folders.get(COPY));
    makeOpen(context, { document: a.document, folder: openFolder === COPY ? COPY : a.folder });

    const owner = { projectId: a.document.id, folder: askedFrom === '' ? '' : a.folder };
    expect(await saveWorkIntoProject(context, owner, (document) => ({ ...document, directorVision: 'from work' }))).toBe(true);

    expect(disk.folders.get(a.folder)!.document.directorVision).toBe('from work');
    expect(store.get().project!.document.directorVision).toBe(intoOpen ? 'from work' : '');
    expect(disk.folders.get(COPY)).toEqual(copyBefore);
  });
});
