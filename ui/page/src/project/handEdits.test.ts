import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PageContext } from '../core';
import { CLOSE_REQUEST_EVENT, SHELL_COMMANDS } from '../shell';
import { settle, testPage } from '../transcription/testSupport';
import { answerCloseQuestion, closeQuestion } from './closeQuestion';
import { answerCloseRequests, storeEverythingNow } from './closing';
import { projectCommands } from './commands';
import { newProjectDocument } from './document';
import { editProject, HAND_EDIT_LONGEST_WAIT_MS, HAND_EDIT_SAVE_DELAY_MS, unsavedChangesText } from './handEdits';

afterEach(async () => {
  vi.useRealTimers();
  await settle();
});

async function openStored(context: PageContext, name: string) {
  const document = newProjectDocument(name, undefined, undefined, context.fresh);
  const folder = await projectCommands(context.shell).writeProject({ existingFolder: null, projectName: name, document, srtText: '' });
  context.store.update({ project: { document, folder, srtText: '' } });
  return { document, folder };
}

async function page() {
  const test = testPage({ [SHELL_COMMANDS.holdClose]: null });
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
  ])('a failed save, then $then: the edit is in $lands', async ({ then, lands }) => {
    const { context, disk, store, harbour, stored } = await page();
    vi.useFakeTimers();
    disk.failWrites(harbour.folder, 'No space left on device');
    editProject(context, { directorVision: 'Open on the tide.' });
    await vi.advanceTimersByTimeAsync(HAND_EDIT_SAVE_DELAY_MS);
    expect(store.get().toast).toBe('No space left on device');
    expect(stored().directorVision).toBe('');

    if (then !== 'another project opening while Harbour still cannot be written') disk.allowWrites(harbour.folder);
    if (then === 'another edit') {
      editProject(context, { brief: { ...store.get().project!.document.brief, targetDurationMinutes: 4 } });
      await vi.advanceTimersByTimeAsync(HAND_EDIT_SAVE_DELAY_MS);
      vi.useRealTimers();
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
  // keeps the window or closes without it; where nobody can be asked the page answers at
  // once (Orvane's own process keeps what it was handed). A written edit asks nothing.
  it.each([
    { ending: 'window', writes: 'fail', choice: 'close', asked: true, ready: 1 },
    { ending: 'page', writes: 'fail', choice: 'keep-open', asked: true, ready: 0 },
    { ending: 'signal', writes: 'fail', choice: null, asked: false, ready: 1 },
    { ending: 'no longer known', writes: 'fail', choice: null, asked: false, ready: 1 },
    { ending: 'window', writes: 'succeed', choice: null, asked: false, ready: 1 },
  ] as const)('closed by $ending when the save would $writes: asked $asked, answered $ready', async ({ ending, writes, choice, asked, ready }) => {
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
    expect(stored().directorVision).toBe(writes === 'fail' ? '' : 'Open on the tide.');
    if (writes === 'fail') expect(store.get().toast).toBe('No space left on device');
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
