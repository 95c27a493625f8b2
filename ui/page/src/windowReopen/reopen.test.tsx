import { cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createPageContext, PageContextProvider, type Screen } from '../core';
import { fixedFreshness, memoryStorage, testShell } from '../core/testSupport';
import { newProjectDocument, openProject } from '../project';
import { REOPENED_MESSAGE } from './reopen';
import { WINDOW_VIEW_KEY } from './view';
import { WindowReopen } from './WindowReopen';

const SRT = '1\n00:00:00,000 --> 00:00:01,000\nHello\n';
// A project without a finished version: opening it alone would show the vision screen.
const stored = { ...newProjectDocument('Mill', undefined, undefined, fixedFreshness()), plans: [] };

function mountReopen(options: { reopened: boolean; view?: unknown; loads?: boolean }) {
  const shell = {
    ...testShell(true, {
      load_project: () => {
        if (options.loads === false) throw 'The project folder is gone.';
        return ['/projects/Mill', JSON.stringify(stored), SRT];
      },
    }),
    reopened: options.reopened,
  };
  const storage = memoryStorage(options.view === undefined ? {} : { [WINDOW_VIEW_KEY]: JSON.stringify(options.view) });
  const context = createPageContext(shell, storage, fixedFreshness());
  render(
    <PageContextProvider value={context}>
      <WindowReopen />
    </PageContextProvider>,
  );
  const loaded = () => shell.calls.filter((call) => call.operation === 'load_project').map((call) => call.args.path);
  return { context, storage, loaded };
}

afterEach(cleanup);

describe('a page', () => {
  const cases: {
    name: string;
    reopened: boolean;
    view?: unknown;
    loads?: boolean;
    opened: string[];
    screen: Screen;
    toast: string;
  }[] = [
    {
      name: 'that the window loaded again opens the project it showed from its folder, on the screen it showed, and says what happened',
      reopened: true,
      view: { folder: '/projects/Mill', screen: 'review' },
      opened: ['/projects/Mill'],
      screen: 'review',
      toast: REOPENED_MESSAGE,
    },
    {
      name: 'loaded again with no project open before, says what happened and stays on the projects screen',
      reopened: true,
      view: { folder: null, screen: 'projects' },
      opened: [],
      screen: 'projects',
      toast: REOPENED_MESSAGE,
    },
    {
      name: 'loaded again with a stored view of another shape, opens nothing',
      reopened: true,
      view: { folder: 7, screen: 'review' },
      opened: [],
      screen: 'projects',
      toast: REOPENED_MESSAGE,
    },
    {
      name: 'loaded again whose project no longer opens shows why',
      reopened: true,
      view: { folder: '/projects/Mill', screen: 'review' },
      loads: false,
      opened: ['/projects/Mill'],
      screen: 'projects',
      toast: 'The project folder is gone.',
    },
    {
      name: 'started afresh instead shows the projects screen and opens nothing',
      reopened: false,
      view: { folder: '/projects/Mill', screen: 'review' },
      opened: [],
      screen: 'projects',
      toast: '',
    },
  ];
  for (const each of cases) {
    it(each.name, async () => {
      const { context, loaded } = mountReopen(each);
      await waitFor(() => expect(context.store.get().toast).toBe(each.toast), { timeout: 1000 }).catch(() => {});
      expect(loaded()).toEqual(each.opened);
      expect(context.store.get().screen).toBe(each.screen);
      expect(context.store.get().toast).toBe(each.toast);
    });
  }
});

describe("the window's view", () => {
  it('is stored as the open project and the screen change, and a page started afresh does not replace it first', async () => {
    const { context, storage } = mountReopen({ reopened: false, view: { folder: '/projects/Old', screen: 'vision' } });
    expect(JSON.parse(storage.getItem(WINDOW_VIEW_KEY)!)).toEqual({ folder: '/projects/Old', screen: 'vision' });

    expect(await openProject(context, '/projects/Mill')).toBe(true);
    expect(JSON.parse(storage.getItem(WINDOW_VIEW_KEY)!)).toEqual({ folder: '/projects/Mill', screen: 'vision' });
    context.store.update({ screen: 'projects' });
    expect(JSON.parse(storage.getItem(WINDOW_VIEW_KEY)!)).toEqual({ folder: '/projects/Mill', screen: 'projects' });
  });
});
