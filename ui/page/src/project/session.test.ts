import { describe, expect, it } from 'vitest';
import { createPageContext } from '../core';
import { fixedFreshness, memoryStorage, testShell, type Answer } from '../core/testSupport';
import { projectDigest } from './digest';
import { manifestJson, newProjectDocument } from './document';
import { RECENT_PROJECTS_KEY, recentProjects } from './recent';
import { saveProjectInBackground } from './handEdits';
import { openProject, saveProject, updateProject } from './session';

const complete = {
  id: 'v-1',
  title: 'Version 1',
  createdAt: '2024-06-01T10:00:00.000Z',
  provider: 'manual',
  cuts: [{ id: 'c-1', name: 'P', startCueId: 'cue-1', endCueId: 'cue-1', quote: 'q', confidence: 1, notes: '' }],
};
const stuckDocument = {
  schemaVersion: 7,
  id: 'p-1',
  name: 'Mill',
  plans: [{ id: 'v-2', title: 'Preparing Version 2…', cuts: [], createdAt: '2024-06-01T09:20:00.000Z', provider: 'openai' }, complete],
};
const SRT = '1\n00:00:00,000 --> 00:00:01,000\nHello\n';

function page(answers: Record<string, Answer>, storage = memoryStorage()) {
  const shell = testShell(true, answers);
  const context = createPageContext(shell, storage, fixedFreshness());
  const events: string[] = [];
  let screen = context.store.get().screen;
  context.store.subscribe(() => {
    const now = context.store.get().screen;
    if (now !== screen) events.push(`screen ${now}`);
    screen = now;
  });
  return { shell, context, events, storage };
}

const loads = (stored: unknown, events?: string[]): Answer => () => {
  events?.push('load_project');
  return ['/projects/Mill', JSON.stringify(stored), SRT];
};

describe('opening a project', () => {
  it('writes the repaired document before the screen changes, then shows it', async () => {
    const events: string[] = [];
    const { shell, context, events: seen } = page({
      load_project: loads(stuckDocument, events),
      save_project: () => {
        events.push('save_project');
        return '/projects/Mill';
      },
    });
    context.store.subscribe(() => events.push(...seen.splice(0)));
    expect(await openProject(context, '/projects/Mill/project.json')).toBe(true);
    expect(events).toEqual(['load_project', 'save_project', 'screen vision']);

    const save = shell.calls.find((call) => call.operation === 'save_project')!;
    expect(save.args).toEqual({
      existingFolder: '/projects/Mill',
      projectName: 'Mill',
      manifestJson: manifestJson(context.store.get().project!.document),
      // The transcript just read is on disk already: the repair leaves it as it is.
      storedDigest: projectDigest(JSON.stringify(stuckDocument)),
    });
    const written = JSON.parse(save.args.manifestJson as string);
    expect(written.plans.map((plan: { id: string }) => plan.id)).toEqual(['v-1']);
    expect(written.storyRequest.detail).toBe('A previous story request did not finish.');
    expect(context.store.get().project).toMatchObject({
      folder: '/projects/Mill',
      srtText: SRT,
      storedDigest: projectDigest(save.args.manifestJson as string),
    });
  });

  it('does not write a document that needs no repair, and shows the review screen for a finished story', async () => {
    const stored = { ...stuckDocument, plans: [complete], transcriberModel: 'large-v3', directorVision: 'Gates' };
    const { shell, context, storage } = page({ load_project: loads(stored) });
    expect(await openProject(context, '/projects/Mill')).toBe(true);
    expect(shell.calls.map((call) => call.operation).filter((operation) => operation !== 'store_recent_projects')).toEqual(['load_project']);
    const state = context.store.get();
    expect(state).toMatchObject({
      screen: 'review',
      selectedModel: 'large-v3',
      visionText: 'Gates',
      targetDurationMinutes: 3,
      expandedVersions: ['v-1'],
    });
    const recent = recentProjects.of(context).get().entries;
    expect(recent).toEqual([{ name: 'Mill', path: '/projects/Mill', openedAt: expect.any(String) }]);
    expect(JSON.parse(storage.getItem(RECENT_PROJECTS_KEY)!)).toEqual(recent);
  });

  it.each<{ name: string; answers: Record<string, Answer>; toast: string }>([
    {
      name: 'a failing load',
      answers: { load_project: () => Promise.reject('Could not read project.json: No such file or directory (os error 2)') },
      toast: 'Could not read project.json: No such file or directory (os error 2)',
    },
    {
      name: 'a failing repair write',
      answers: { load_project: loads(stuckDocument), save_project: () => Promise.reject('The selected save folder is not an Orvane project.') },
      toast: 'The selected save folder is not an Orvane project.',
    },
    {
      name: 'members of the wrong type',
      answers: { load_project: loads({ name: 'Mill', plans: [{ title: 3, cuts: [] }] }) },
      toast: 'This project cannot be opened: “plans[0].title” in project.json is not text.',
    },
  ])('$name shows its text and leaves the open project and the screen as they were', async ({ answers, toast }) => {
    const { context } = page(answers);
    const before = context.store.get();
    expect(await openProject(context, '/projects/Mill')).toBe(false);
    const after = context.store.get();
    expect(after.toast).toBe(toast);
    expect(after.project).toBe(before.project);
    expect(after.screen).toBe('projects');
    expect(recentProjects.of(context).get().entries).toEqual([]);
  });
});

describe('saving and updating the open project', () => {
  function withOpenDocument(answers: Record<string, Answer>) {
    const setup = page(answers);
    const document = { ...newProjectDocument('A/B', undefined, undefined, fixedFreshness('2024-01-01T00:00:00.000Z')), schemaVersion: 6 };
    setup.context.store.update({ project: { document, folder: null, srtText: SRT } });
    return { ...setup, document };
  }

  it('sends a stamped copy to a new folder, adopts the folder and puts the project first in the recent list', async () => {
    const { shell, context, document } = withOpenDocument({ save_project: () => '/projects/A-B' });
    await saveProject(context);
    const save = shell.calls[0]!;
    expect(save.args.existingFolder).toBeNull();
    expect(save.args.projectName).toBe('A-B');
    const sent = JSON.parse(save.args.manifestJson as string);
    expect(sent.schemaVersion).toBe(6);
    expect(sent.updatedAt).not.toBe(document.updatedAt);
    const state = context.store.get();
    expect(state.project!.document).toBe(document);
    expect(state.project!.folder).toBe('/projects/A-B');
    expect(recentProjects.of(context).get().entries[0]).toMatchObject({ name: 'A/B', path: '/projects/A-B' });

    await saveProject(context);
    expect(shell.calls.filter((call) => call.operation === 'save_project')[1]!.args.existingFolder).toBe('/projects/A-B');
  });

  it('shows the text of a failing save in the toast and rejects with it', async () => {
    const { context } = withOpenDocument({ save_project: () => Promise.reject('Could not save project: No space left on device (os error 28)') });
    await expect(saveProject(context)).rejects.toBe('Could not save project: No space left on device (os error 28)');
    expect(context.store.get().toast).toBe('Could not save project: No space left on device (os error 28)');
    expect(recentProjects.of(context).get().entries).toEqual([]);
  });

  it('a background save that fails still reaches the toast', async () => {
    const { context } = withOpenDocument({ save_project: () => Promise.reject(new Error('Disk gone')) });
    saveProjectInBackground(context);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(context.store.get().toast).toBe('Disk gone');
  });

  it('a save that ends after another project was opened leaves the new project’s folder alone', async () => {
    let finish: (folder: string) => void = () => {};
    const { context } = withOpenDocument({ save_project: () => new Promise((resolve) => (finish = resolve)) });
    const saving = saveProject(context);
    const other = newProjectDocument('Other', undefined, undefined, fixedFreshness('2025-04-01T00:00:00.000Z'));
    context.store.update({ project: { document: { ...other, id: 'other' }, folder: '/projects/Other', srtText: '' } });
    finish('/projects/A-B');
    await saving;
    expect(context.store.get().project!.folder).toBe('/projects/Other');
  });

  it('updates only in memory, stamping the time, and does nothing without an open project', () => {
    const { shell, context, document } = withOpenDocument({});
    updateProject(context, { directorVision: 'Gates', alignmentCache: undefined });
    const updated = context.store.get().project!.document;
    expect(updated.directorVision).toBe('Gates');
    expect(updated.updatedAt).not.toBe(document.updatedAt);
    expect(shell.calls).toEqual([]);

    context.store.update({ project: null });
    updateProject(context, { name: 'X' });
    expect(context.store.get().project).toBeNull();
  });
});

describe('the project.json the page holds', () => {
  const FOLDER = '/projects/Mill';
  const CHANGED = `The project in “${FOLDER}” was changed outside Orvane after Orvane opened it, so it was not saved over.`;

  // A folder whose save_project refuses a digest that is not the one of its project.json, as the native side does.
  function sharedFolder() {
    let stored = JSON.stringify({ ...stuckDocument, plans: [complete] });
    const setup = page({
      load_project: () => [FOLDER, stored, SRT],
      save_project: async (args) => {
        if (args.storedDigest !== undefined && args.storedDigest !== (projectDigest(stored))) throw CHANGED;
        stored = String(args.manifestJson);
        return FOLDER;
      },
    });
    return {
      ...setup,
      stored: () => JSON.parse(stored) as Record<string, unknown>,
      otherWriter: (name: string) => (stored = JSON.stringify({ ...JSON.parse(stored), name })),
      sentDigests: () => setup.shell.calls.filter((call) => call.operation === 'save_project').map((call) => call.args.storedDigest),
    };
  }

  it('each save sends the digest of the project.json the page read or last wrote', async () => {
    const { context, shell, stored, sentDigests } = sharedFolder();
    const read = JSON.stringify({ ...stuckDocument, plans: [complete] });
    await openProject(context, FOLDER);
    updateProject(context, { directorVision: 'Gates' });
    await saveProject(context);
    updateProject(context, { directorVision: 'Gates at dawn' });
    await saveProject(context);
    const firstWritten = String(shell.calls.find((call) => call.operation === 'save_project')!.args.manifestJson);
    expect(sentDigests()).toEqual([projectDigest(read), projectDigest(firstWritten)]);
    expect(stored().directorVision).toBe('Gates at dawn');
  });

  it('a save over another writer’s change is refused and keeps both; opening the project again takes that version', async () => {
    const { context, stored, otherWriter } = sharedFolder();
    await openProject(context, FOLDER);
    otherWriter('Mill, renamed on the other computer');
    updateProject(context, { directorVision: 'Gates' });

    await expect(saveProject(context)).rejects.toBe(CHANGED);
    expect(context.store.get().toast).toBe(CHANGED);
    expect(stored()).toMatchObject({ name: 'Mill, renamed on the other computer' });
    expect(stored().directorVision).toBeUndefined();
    expect(context.store.get().project!.document.directorVision).toBe('Gates');

    await openProject(context, FOLDER);
    expect(context.store.get().project!.document.name).toBe('Mill, renamed on the other computer');
    updateProject(context, { directorVision: 'Gates' });
    await saveProject(context);
    expect(stored()).toMatchObject({ name: 'Mill, renamed on the other computer', directorVision: 'Gates' });
  });
});
