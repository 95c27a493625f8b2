import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PageContext } from '../core';
import { runExport } from '../export';
import type { ProjectDocument } from '../model';
import { movePassage, removePassage, setPassageTime } from '../passages';
import { deleteVersion, renameVersion, updateVersion } from '../review';
import { cut, transcript, version } from '../review/testSupport';
import { CLOSE_REQUEST_EVENT, SHELL_COMMANDS } from '../shell';
import { settle, testPage } from '../transcription/testSupport';
import { answerCloseQuestion, closeQuestion } from './closeQuestion';
import { answerCloseRequests, storeEverythingNow } from './closing';
import { projectCommands } from './commands';
import { newProjectDocument } from './document';
import { editProject, HAND_EDIT_LONGEST_WAIT_MS, HAND_EDIT_SAVE_DELAY_MS } from './handEdits';
import { watchPendingChanges, type PendingEvent } from './pendingChanges';
import { openOverUnsavedQuestion, unsavedChangesText } from './replacing';
import { openProject } from './session';

afterEach(async () => {
  vi.useRealTimers();
  await settle();
});

async function storeProject(context: PageContext, name: string, fields: Partial<ProjectDocument> = {}, srtText = '') {
  const document = { ...newProjectDocument(name, undefined, undefined, context.fresh), ...fields };
  const folder = await projectCommands(context.shell).writeProject({ existingFolder: null, projectName: name, document, srtText });
  return { document, folder };
}

async function openStored(context: PageContext, name: string, fields: Partial<ProjectDocument> = {}, srtText = '') {
  const stored = await storeProject(context, name, fields, srtText);
  context.store.update({ project: { document: stored.document, folder: stored.folder, srtText } });
  return stored;
}

const COPY = '/projects/Harbour copy';

async function page() {
  const test = testPage({
    save_project_export: (args: Record<string, unknown>) => `${String(args.folder)}/exports/${String(args.filename)}`,
    [SHELL_COMMANDS.holdClose]: null,
    [SHELL_COMMANDS.closeCalledOff]: null,
  });
  const harbour = await openStored(test.context, 'Harbour');
  const stored = (folder = harbour.folder) => test.disk.folders.get(folder)!.document;
  const saves = () => test.shell.callsOf('save_project').length;
  return { ...test, harbour, stored, saves };
}

describe('hand edits', () => {
  it('typed without a pause still reach disk within the longest wait, and again while typing goes on', async () => {
    const { context, stored, saves } = await page();
    vi.useFakeTimers();
    const before = saves();
    // A key every 100 ms for two seconds: the quiet time never passes.
    for (let at = 0; at < 2000; at += 100) {
      editProject(context, { directorVision: `Tide ${at}` });
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(saves() - before).toBeGreaterThanOrEqual(Math.floor(2000 / (HAND_EDIT_LONGEST_WAIT_MS + 100)));
    expect(stored().directorVision).not.toBe('');
    await vi.advanceTimersByTimeAsync(HAND_EDIT_SAVE_DELAY_MS);
    expect(stored().directorVision).toBe('Tide 1900');
  });

  // A save that fails keeps the edit pending; what happens next decides where it goes.
  it.each([
    { then: 'another edit', lands: 'Harbour' },
    { then: 'another project opening', lands: 'Harbour' },
    { then: 'another project opening while Harbour still cannot be written', lands: 'nowhere' },
    { then: 'a copy of its folder opening while Harbour still cannot be written', lands: 'nowhere' },
  ])('a failed save, then $then: the edit is in $lands', async ({ then, lands }) => {
    const { context, disk, store, harbour, stored } = await page();
    disk.folders.set(COPY, structuredClone(disk.folders.get(harbour.folder)!));
    vi.useFakeTimers();
    disk.failWrites(harbour.folder, 'No space left on device');
    editProject(context, { directorVision: 'Open on the tide.' });
    await vi.advanceTimersByTimeAsync(HAND_EDIT_SAVE_DELAY_MS);
    expect(store.get().toast).toBe('No space left on device');
    expect(stored().directorVision).toBe('');

    if (lands === 'Harbour') disk.allowWrites(harbour.folder);
    if (then === 'another edit') {
      editProject(context, { brief: { ...store.get().project!.document.brief, targetDurationMinutes: 4 } });
      await vi.advanceTimersByTimeAsync(HAND_EDIT_SAVE_DELAY_MS);
      vi.useRealTimers();
    } else if (then.startsWith('a copy')) {
      vi.useRealTimers();
      store.update({ project: { document: harbour.document, folder: COPY, srtText: '' } });
    } else {
      vi.useRealTimers();
      await openStored(context, 'Orchard');
    }
    await settle();

    if (lands === 'Harbour') {
      expect(stored().directorVision).toBe('Open on the tide.');
    } else {
      expect(stored().directorVision).toBe('');
      expect(store.get().toast).toBe(unsavedChangesText('Harbour', 'No space left on device'));
    }
    expect(stored(COPY).directorVision).toBe('');
  });

  it('announce each change with its whole document until a save writes it', async () => {
    const { context, disk, harbour } = await page();
    const events: PendingEvent[] = [];
    watchPendingChanges(context, (event) => events.push(event));
    disk.failWrites(harbour.folder, 'No space left on device');
    editProject(context, { directorVision: 'Open on the tide.' }, 'at-once');
    await settle();
    expect(events).toEqual([
      { kind: 'pending', change: { projectId: harbour.document.id, folder: harbour.folder, document: expect.objectContaining({ directorVision: 'Open on the tide.' }), srtText: '' } },
    ]);
    disk.allowWrites(harbour.folder);
    await storeEverythingNow(context);
    expect(events.slice(1)).toEqual([{ kind: 'written', projectId: harbour.document.id, folder: harbour.folder }]);
  });
});

// Edits of versions and passages and export records are saved at once; a failed save keeps
// them pending like a typed edit, and the next save writes each exactly once.
describe('changes saved at once', () => {
  const newest = () => version('v2', 'Newest', [cut('a', 1), cut('b', 3), cut('c', 5)]);
  const older = () => version('v1', 'Older', [cut('d', 7)]);
  const cutIds = (document: ProjectDocument) => document.plans[0]!.cuts.map((passage) => passage.id);
  const kinds: { kind: string; change(context: PageContext): Promise<void> | void; stored(document: ProjectDocument): unknown; expected: unknown }[] = [
    { kind: 'a passage added', change: (context) => updateVersion(context, 'v2', { cuts: [...newest().cuts, cut('added', 9)] }), stored: cutIds, expected: ['a', 'b', 'c', 'added'] },
    { kind: 'a passage removed', change: (context) => removePassage(context, 'v2', 'b'), stored: cutIds, expected: ['a', 'c'] },
    { kind: 'passages reordered', change: (context) => movePassage(context, 'v2', 'c', 'a'), stored: cutIds, expected: ['c', 'a', 'b'] },
    { kind: 'a passage retimed', change: (context) => setPassageTime(context, 'v2', 'b', 'start', 6.25), stored: (document) => document.plans[0]!.cuts.map((passage) => passage.manualStart), expected: [undefined, 6.25, undefined] },
    { kind: 'a version renamed', change: (context) => renameVersion(context, newest(), 'Harbour at dawn'), stored: (document) => document.plans.map((plan) => plan.title), expected: ['Harbour at dawn', 'Older'] },
    { kind: 'a version deleted', change: (context) => deleteVersion(context, older(), () => true), stored: (document) => document.plans.map((plan) => plan.id), expected: ['v2'] },
    {
      kind: 'an export recorded',
      change: (context) => runExport(context, { versionId: 'v2', format: 'captions', editingApp: 'premiere', location: '', openAfterExport: false }),
      stored: (document) => document.exports.map((record) => record.planId),
      expected: ['v2'],
    },
  ];
  const nextSaves = ['the close', 'opening another project'] as const;
  const cases = kinds.flatMap((kind) => nextSaves.map((next) => ({ ...kind, next })));

  it.each(cases)('$kind: a failed save, then $next writes it once', async ({ change, stored, expected, next }) => {
    const test = testPage({ save_project_export: (args: Record<string, unknown>) => `${String(args.folder)}/exports/${String(args.filename)}` });
    const { context, disk, store } = test;
    const orchard = await storeProject(context, 'Orchard');
    const harbour = await openStored(context, 'Harbour', { plans: [newest(), older()] }, transcript(10));
    const onDisk = () => disk.folders.get(harbour.folder)!.document as unknown as ProjectDocument;
    const before = stored(onDisk());
    disk.failWrites(harbour.folder, 'No space left on device');

    await change(context);
    await settle();
    expect(store.get().toast).toBe('No space left on device');
    expect(stored(store.get().project!.document)).toEqual(expected);
    expect(stored(onDisk())).toEqual(before);

    disk.allowWrites(harbour.folder);
    if (next === 'the close') await storeEverythingNow(context);
    else expect(await openProject(context, orchard.folder)).toBe(true);
    await settle();
    expect(stored(onDisk())).toEqual(expected);
    // Nothing is left to write: a later close writes nothing more.
    const writes = test.shell.callsOf('save_project').length;
    await storeEverythingNow(context);
    expect(test.shell.callsOf('save_project')).toHaveLength(writes);
  });
});

// Opening a stored project replaces the open document. A change of the open project not on
// disk yet is written first, so the same project opened again reads it back; when it cannot
// be written, the user is asked before it is lost, whether the same folder or a copy of it
// (the same id) is opened.
describe('opening over a change not on disk yet', () => {
  it('the same project opened again, its change written first, shows the change', async () => {
    const { context, store, harbour } = await page();
    editProject(context, { directorVision: 'Open on the tide.' });
    const confirm = vi.fn(() => true);
    expect(await openProject(context, harbour.folder, { confirm })).toBe(true);
    expect(confirm).not.toHaveBeenCalled();
    expect(store.get().project!.document.directorVision).toBe('Open on the tide.');
  });

  it.each([
    { opening: 'the same project again', folder: 'original', answer: 'keep' },
    { opening: 'the same project again', folder: 'original', answer: 'lose' },
    { opening: 'a copy of its folder', folder: COPY, answer: 'keep' },
    { opening: 'a copy of its folder', folder: COPY, answer: 'lose' },
  ] as const)('$opening while the change cannot be written asks first; the user chooses to $answer it', async ({ folder, answer }) => {
    const { context, disk, store, harbour, stored } = await page();
    disk.folders.set(COPY, structuredClone(disk.folders.get(harbour.folder)!));
    disk.failWrites(harbour.folder, 'No space left on device');
    editProject(context, { directorVision: 'Open on the tide.' });
    const confirm = vi.fn(() => answer === 'lose');
    const path = folder === COPY ? COPY : harbour.folder;

    expect(await openProject(context, path, { confirm })).toBe(answer === 'lose');
    expect(confirm).toHaveBeenCalledWith(openOverUnsavedQuestion('Harbour', 'No space left on device', 'Harbour'));
    expect(store.get().project).toMatchObject({ folder: answer === 'keep' ? harbour.folder : path, document: { directorVision: answer === 'keep' ? 'Open on the tide.' : '' } });

    // A change kept is still pending and reaches the original at the close; one given up reaches nothing.
    disk.allowWrites(harbour.folder);
    await storeEverythingNow(context);
    expect(stored().directorVision).toBe(answer === 'keep' ? 'Open on the tide.' : '');
    expect(stored(COPY).directorVision).toBe('');
  });
});

describe('closing', () => {
  it('commits the focused field, saves the pending edit and waits for writes underway before answering', async () => {
    const { context, shell, harbour } = await page();
    let release: (() => void) | undefined;
    const underway = new Promise<void>((resolve) => (release = resolve));
    const writes: string[] = [];
    shell.answer('save_project', async (args: Record<string, unknown>) => {
      writes.push(JSON.parse(String(args.manifestJson)).directorVision);
      if (writes.length === 1) await underway;
      return harbour.folder;
    });
    // A field being typed into commits on leaving it.
    const field = document.createElement('input');
    document.body.append(field);
    field.addEventListener('blur', () => editProject(context, { directorVision: 'Typed, not left' }));
    field.focus();
    void projectCommands(context.shell).writeProject({ existingFolder: harbour.folder, projectName: 'Harbour', document: harbour.document, srtText: '' });
    await answerCloseRequests(context);

    shell.emit(CLOSE_REQUEST_EVENT, {});
    await settle();
    expect(writes).toEqual(['', 'Typed, not left']);
    expect(shell.callsOf(SHELL_COMMANDS.readyToClose)).toHaveLength(0);
    release!();
    await settle();
    expect(shell.callsOf(SHELL_COMMANDS.readyToClose)).toHaveLength(1);
    field.remove();
  });

  // An edit that cannot be written at the close: the window's close asks the user, who
  // keeps the window (and the shell is told the close is called off, so that nothing it was
  // for comes back) or closes without it; where nobody can be asked the page answers at
  // once (Orvane's own process keeps what it was handed). A written edit asks nothing.
  it.each([
    { ending: 'window', writes: 'fail', choice: 'close', asked: true, ready: 1, calledOff: 0 },
    { ending: 'window', writes: 'fail', choice: 'keep-open', asked: true, ready: 0, calledOff: 1 },
    { ending: 'page', writes: 'fail', choice: 'keep-open', asked: true, ready: 0, calledOff: 1 },
    { ending: 'signal', writes: 'fail', choice: null, asked: false, ready: 1, calledOff: 0 },
    { ending: 'no longer known', writes: 'fail', choice: null, asked: false, ready: 1, calledOff: 0 },
    { ending: 'window', writes: 'succeed', choice: null, asked: false, ready: 1, calledOff: 0 },
  ] as const)('closed by $ending when the save would $writes, the user choosing $choice: answered $ready, called off $calledOff', async ({ ending, writes, choice, asked, ready, calledOff }) => {
    const { context, disk, harbour, shell, store, stored } = await page();
    if (writes === 'fail') disk.failWrites(harbour.folder, 'No space left on device');
    editProject(context, { directorVision: 'Open on the tide.' });
    await answerCloseRequests(context);

    shell.emit(CLOSE_REQUEST_EVENT, { ending });
    await settle();
    expect(closeQuestion.of(context).get().projectName).toBe(asked ? 'Harbour' : null);
    expect(shell.callsOf(SHELL_COMMANDS.holdClose)).toHaveLength(asked ? 1 : 0);
    if (choice) answerCloseQuestion(context, choice);
    await settle();
    expect(shell.callsOf(SHELL_COMMANDS.readyToClose)).toHaveLength(ready);
    expect(shell.callsOf(SHELL_COMMANDS.closeCalledOff)).toHaveLength(calledOff);
    expect(stored().directorVision).toBe(writes === 'fail' ? '' : 'Open on the tide.');
    if (writes === 'fail') expect(store.get().toast).toBe(unsavedChangesText('Harbour', 'No space left on device'));
  });

  it('kept open after a failed save, a later close that can write answers without asking', async () => {
    const { context, disk, harbour, shell, stored } = await page();
    disk.failWrites(harbour.folder, 'No space left on device');
    editProject(context, { directorVision: 'Open on the tide.' });
    await answerCloseRequests(context);
    shell.emit(CLOSE_REQUEST_EVENT, { ending: 'window' });
    await settle();
    // A second close while the question shows waits for the same answer.
    shell.emit(CLOSE_REQUEST_EVENT, { ending: 'window' });
    await settle();
    answerCloseQuestion(context, 'keep-open');
    await settle();
    expect(shell.callsOf(SHELL_COMMANDS.readyToClose)).toHaveLength(0);

    disk.allowWrites(harbour.folder);
    shell.emit(CLOSE_REQUEST_EVENT, { ending: 'window' });
    await settle();
    expect(closeQuestion.of(context).get().projectName).toBeNull();
    expect(shell.callsOf(SHELL_COMMANDS.readyToClose)).toHaveLength(1);
    expect(stored().directorVision).toBe('Open on the tide.');
  });
});

describe("handing edits to Orvane's own process", () => {
  it('hands over each edit as the document then is, at once and before any save', async () => {
    const { context, shell, harbour, saves } = await page();
    shell.answer('hold_project_edit', null);
    const before = saves();
    editProject(context, { directorVision: 'Open' });
    editProject(context, { directorVision: 'Open on the tide.' });
    const held = shell.callsOf('hold_project_edit').map(({ args }) => ({ ...args, manifestJson: JSON.parse(String(args.manifestJson)).directorVision }));
    expect(held).toEqual([
      { folder: harbour.folder, projectName: 'Harbour', manifestJson: 'Open', srtText: '' },
      { folder: harbour.folder, projectName: 'Harbour', manifestJson: 'Open on the tide.', srtText: '' },
    ]);
    expect(saves()).toBe(before);
  });

  it('a project not yet in a folder, or a page outside Orvane, hands nothing over and still saves', async () => {
    const { context, store, shell } = await page();
    store.update({ project: { ...store.get().project!, folder: null } });
    editProject(context, { directorVision: 'Unsaved' });
    expect(shell.callsOf('hold_project_edit')).toHaveLength(0);
    store.update({ project: { ...store.get().project!, folder: '/projects/Harbour-1' } });
    // The fake shell answers no hold_project_edit: the refusal stays inside the hand-over.
    editProject(context, { directorVision: 'Kept' });
    await storeEverythingNow(context);
    expect(shell.callsOf('hold_project_edit')).toHaveLength(1);
  });
});
