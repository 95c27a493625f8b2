import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from '../App';
import type { RecentProject } from '../model';
import { newProjectDocument, projectDigest, recentProjects, RECENT_PROJECTS_KEY } from '../project';
import { press, settle, testPage, textOf } from '../transcription/testSupport';

const harbour: RecentProject = { name: 'Harbour', path: '/projects/Harbour-1', openedAt: '2025-03-02T10:00:00.000Z' };
const older: RecentProject = { name: 'Older', path: '/projects/Older-1', openedAt: '2025-03-01T10:00:00.000Z' };

/** The projects screen with two recent projects, the first stored without the members opening fills in. */
function renderMenu() {
  const page = testPage();
  const stored = { name: 'Harbour', id: 'harbour-id', plans: [], updatedAt: '2025-01-01T00:00:00.000Z', custom: { kept: true } };
  page.disk.folders.set(harbour.path, { document: stored, srtText: 'transcript text' });
  page.disk.folders.set(older.path, { document: { name: 'Older', id: 'older-id', plans: [] }, srtText: '' });
  page.context.storage!.setItem(RECENT_PROJECTS_KEY, JSON.stringify([harbour, older]));
  // Past Getting started, which a first start opens over the page.
  page.store.update({ personalisation: { version: 1, completed: true, platforms: ['recording'], sources: [] } });
  render(<App context={page.context} />);
  const openMenu = (name = 'Harbour') => fireEvent.click(screen.getByRole('button', { name: `Project options for ${name}` }));
  const item = (name: string) => within(screen.getByRole('menu')).getByRole('menuitem', { name });
  return { ...page, openMenu, item, recent: () => recentProjects.of(page.context).get().entries };
}

afterEach(async () => {
  cleanup();
  vi.restoreAllMocks();
  await settle();
});

describe('the project menu', () => {
  it('opened near the window’s bottom right corner it stays inside; its transparent backdrop and Escape close it', () => {
    const { openMenu, store } = renderMenu();
    vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(1000);
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(700);
    const button = screen.getByRole('button', { name: 'Project options for Harbour' });
    vi.spyOn(button, 'getBoundingClientRect').mockReturnValue({ right: 995, bottom: 690 } as DOMRect);
    openMenu();
    const menu = screen.getByRole('menu');
    expect({ left: menu.style.left, top: menu.style.top }).toEqual({ left: '840px', top: '584px' });
    fireEvent.click(screen.getByRole('button', { name: 'Close project menu' }));
    expect(store.get().projectMenuPath).toBeNull();
    openMenu();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('shows the project in the file manager and closes at once; a failure goes to the toast', async () => {
    const { openMenu, item, shell, store } = renderMenu();
    shell.fail('reveal_in_finder', 'That item could not be found.');
    openMenu();
    await press(item('Show project in file manager'));
    expect(shell.callsOf('reveal_in_finder')).toEqual([{ command: 'reveal_in_finder', args: { path: harbour.path } }]);
    expect(store.get()).toMatchObject({ projectMenuPath: null, toast: 'That item could not be found.' });
  });

  it('"Export" opens the export dialog on the stored project; without a finished story the menu stays open', async () => {
    const { openMenu, item, disk, store } = renderMenu();
    const passage = { id: 'c1', name: 'Passage 1', startCueId: 'cue-1', endCueId: 'cue-1', quote: 'Hello', confidence: 1, notes: '' };
    const story = { id: 'v1', title: 'Story', provider: 'manual', createdAt: '2025-03-01T10:00:00.000Z', cuts: [passage] };
    disk.folders.get(older.path)!.document.plans = [story];
    openMenu();
    await press(item('Export'));
    expect(store.get()).toMatchObject({ toast: 'This project has no completed story to export yet.', projectMenuPath: harbour.path, project: null });

    openMenu('Older');
    await press(item('Export'));
    expect(store.get()).toMatchObject({ projectMenuPath: null, screen: 'projects', project: { folder: older.path } });
    expect(store.get().exportDialog).toMatchObject({ versionId: 'v1' });
  });

  it('does nothing for a project that left the recent list while its menu was open', async () => {
    const { openMenu, item, shell, context, store } = renderMenu();
    const prompt = vi.spyOn(window, 'prompt').mockReturnValue('Renamed');
    openMenu();
    act(() => recentProjects.of(context).update({ entries: [older] }));
    await press(item('Rename project'));
    await press(item('Delete project'));
    expect(prompt).not.toHaveBeenCalled();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(store.get().projectMenuPath).toBe(harbour.path);
    expect(shell.callsOf('load_project')).toEqual([]);
  });
});

describe('renaming a project', () => {
  it.each<{ name: string; answer: string | null }>([
    { name: 'a cancelled prompt', answer: null },
    { name: 'an empty answer', answer: '   ' },
    { name: 'the same name after trimming', answer: '  Harbour ' },
  ])('$name changes nothing and leaves the menu open', async ({ answer }) => {
    const { openMenu, item, shell, store, recent } = renderMenu();
    const prompt = vi.spyOn(window, 'prompt').mockReturnValue(answer);
    openMenu();
    await press(item('Rename project'));
    expect(prompt).toHaveBeenCalledWith('Project name', 'Harbour');
    expect(shell.callsOf('load_project')).toEqual([]);
    expect(shell.callsOf('save_project')).toEqual([]);
    expect(store.get().projectMenuPath).toBe(harbour.path);
    expect(recent()).toEqual([harbour, older]);
  });

  it('writes the new name into project.json and the recent entry; the folder, the rest and the list order stay', async () => {
    const { openMenu, item, shell, disk, store, recent, context } = renderMenu();
    vi.spyOn(window, 'prompt').mockReturnValue('  Harbour, first cut ');
    const read = projectDigest(textOf(disk.folders.get(harbour.path)!));
    openMenu();
    await press(item('Rename project'));
    // It carries the digest of the project.json it read, so another writer's change since is
    // not saved over; the transcript it read is on disk already and is not sent again.
    expect(shell.callsOf('save_project').map((call) => ({ ...call.args, manifestJson: undefined }))).toEqual([
      { existingFolder: harbour.path, projectName: 'Harbour, first cut', manifestJson: undefined, storedDigest: read },
    ]);
    // Only the name and the time change: nothing that opening fills in is written.
    expect(disk.folders.get(harbour.path)!.document).toEqual({
      name: 'Harbour, first cut',
      id: 'harbour-id',
      plans: [],
      updatedAt: '2025-03-01T10:00:00.000Z',
      custom: { kept: true },
    });
    expect(recent()).toEqual([{ ...harbour, name: 'Harbour, first cut' }, older]);
    expect(JSON.parse(context.storage!.getItem(RECENT_PROJECTS_KEY)!)).toEqual(recent());
    expect(store.get().projectMenuPath).toBeNull();
  });

  it.each([
    { name: 'loading', command: 'load_project', text: 'Could not read project.json: Permission denied (os error 13)' },
    { name: 'saving', command: 'save_project', text: 'Could not write project.json: No space left on device (os error 28)' },
  ])('a failure while $name is shown in the toast, changes nothing and leaves the menu open', async ({ command, text }) => {
    const { openMenu, item, shell, disk, store, recent } = renderMenu();
    shell.fail(command, text);
    vi.spyOn(window, 'prompt').mockReturnValue('New name');
    openMenu();
    await press(item('Rename project'));
    expect(store.get()).toMatchObject({ toast: text, projectMenuPath: harbour.path });
    expect(recent()).toEqual([harbour, older]);
    expect(disk.folders.get(harbour.path)!.document.name).toBe('Harbour');
  });

  // A copy of a project folder keeps the document id; it is another project all the same.
  it.each([
    { open: 'the same folder', folder: harbour.path, name: 'Harbour v2' },
    { open: 'a copy of the folder', folder: '/projects/Harbour copy', name: 'Harbour' },
  ])('renaming a card renames the project open from $open: "$name"', async ({ folder, name }) => {
    const { openMenu, item, store } = renderMenu();
    const open = { ...newProjectDocument('Harbour'), id: 'harbour-id' };
    act(() => store.update({ project: { document: open, folder, srtText: '' } }));
    vi.spyOn(window, 'prompt').mockReturnValue('Harbour v2');
    openMenu();
    await press(item('Rename project'));
    expect(store.get().project!.document.name).toBe(name);
  });

  it('"Export" from a card brings that project’s Vision and target length, so the one open before is never written into it', async () => {
    const { openMenu, item, disk, store } = renderMenu();
    const passage = { id: 'c1', name: 'Passage 1', startCueId: 'cue-1', endCueId: 'cue-1', quote: 'Hello', confidence: 1, notes: '' };
    const story = { id: 'v1', title: 'Story', provider: 'manual', createdAt: '2025-03-01T10:00:00.000Z', cuts: [passage] };
    Object.assign(disk.folders.get(older.path)!.document, {
      plans: [story],
      directorVision: 'The older vision',
      brief: { targetDurationMinutes: 5 },
    });
    const harbourOpen = { ...newProjectDocument('Harbour'), id: 'harbour-id', directorVision: 'The harbour vision' };
    act(() => store.update({ project: { document: harbourOpen, folder: harbour.path, srtText: '' }, visionText: 'The harbour vision', targetDurationMinutes: 9 }));
    openMenu('Older');
    await press(item('Export'));
    expect(store.get()).toMatchObject({ visionText: 'The older vision', targetDurationMinutes: 5, project: { folder: older.path } });
  });
});

describe('deleting a project', () => {
  function deferredTrash(shell: ReturnType<typeof testPage>['shell']) {
    const pending: { resolve(): void; reject(text: string): void }[] = [];
    shell.answer('delete_project_files', () => new Promise<null>((resolve, reject) => pending.push({ resolve: () => resolve(null), reject })));
    return pending;
  }

  it('asks first; the entry goes only once the folder is in the Trash', async () => {
    const { openMenu, item, shell, store, recent } = renderMenu();
    const trash = deferredTrash(shell);
    openMenu();
    await press(item('Delete project'));
    expect(store.get().projectMenuPath).toBeNull();
    const dialog = screen.getByRole('dialog', { name: 'Delete Harbour?' });
    expect(dialog.textContent).toContain('The project files and its exports will move to Trash. Your original recording stays where it is.');
    // Neither the backdrop nor Escape closes it.
    fireEvent.click(document.querySelector('.modal-backdrop')!);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByRole('dialog', { name: 'Delete Harbour?' })).toBeTruthy();

    await press(within(dialog).getByRole('button', { name: 'Move to Trash' }));
    expect(shell.callsOf('delete_project_files')).toEqual([{ command: 'delete_project_files', args: { path: harbour.path } }]);
    expect(recent()).toEqual([harbour, older]);
    await act(async () => {
      trash[0]!.resolve();
      await settle();
    });
    expect(recent()).toEqual([older]);
    expect(store.get().toast).toBe('Project moved to Trash.');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a failed move keeps the entry and the dialog and shows the text', async () => {
    const { openMenu, item, shell, store, recent } = renderMenu();
    shell.fail('delete_project_files', 'Could not move the project to Trash: Unable to find or create trash directory');
    openMenu();
    await press(item('Delete project'));
    await press(within(screen.getByRole('dialog')).getByRole('button', { name: 'Move to Trash' }));
    expect(recent()).toEqual([harbour, older]);
    expect(store.get().toast).toBe('Could not move the project to Trash: Unable to find or create trash directory');
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Delete Harbour?' })).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(recent()).toEqual([harbour, older]);
  });
});
