import { describe, expect, it } from 'vitest';
import { createPageContext } from '../core';
import { fixedFreshness, memoryStorage } from '../core/testSupport';
import { createFakeShell } from '../shell/fakeShell';
import {
  LEGACY_RECENT_PROJECTS_KEY,
  readRecentProjects,
  RECENT_PROJECTS_KEY,
  recentProjects,
  storeRecentProjects,
  takeOrvanesRecentList,
  withRecentProject,
} from './recent';

const a = { name: 'A', path: '/p/A', openedAt: '2025-01-01T10:00:00.000Z' };
const b = { name: 'B', path: '/p/B', openedAt: '2025-01-03T10:00:00.000Z' };
const c = { name: 'C', path: '/p/C', openedAt: '2025-01-02T10:00:00.000Z' };

describe('reading the recent projects', () => {
  it.each<{ name: string; stored: Record<string, string>; expected: unknown[] }>([
    { name: 'nothing stored', stored: {}, expected: [] },
    { name: 'an object instead of a list', stored: { [RECENT_PROJECTS_KEY]: JSON.stringify({ 0: a }) }, expected: [] },
    { name: 'text that is not JSON', stored: { [RECENT_PROJECTS_KEY]: '[{' }, expected: [] },
    {
      name: 'an entry without openedAt among good ones',
      stored: { [RECENT_PROJECTS_KEY]: JSON.stringify([a, { name: 'D', path: '/p/D' }]) },
      expected: [],
    },
    {
      name: 'entries whose name or path is not text are skipped; the rest newest first',
      stored: { [RECENT_PROJECTS_KEY]: JSON.stringify([a, { name: 4, path: '/p/x' }, { name: 'y' }, 'z', b, c]) },
      expected: [b, c, a],
    },
    { name: 'only the legacy key', stored: { [LEGACY_RECENT_PROJECTS_KEY]: JSON.stringify([a, b]) }, expected: [b, a] },
    {
      name: 'the current key wins over the legacy key, even when empty',
      stored: { [RECENT_PROJECTS_KEY]: '[]', [LEGACY_RECENT_PROJECTS_KEY]: JSON.stringify([a]) },
      expected: [],
    },
    {
      name: 'members beyond name, path and openedAt are dropped',
      stored: { [RECENT_PROJECTS_KEY]: JSON.stringify([{ ...a, pinned: true }]) },
      expected: [a],
    },
  ])('$name', ({ stored, expected }) => {
    expect(readRecentProjects(memoryStorage(stored))).toEqual(expected);
  });

  it('reads as empty when page storage refuses access', () => {
    const refusing = memoryStorage();
    refusing.getItem = () => {
      throw new Error('SecurityError');
    };
    expect(readRecentProjects(refusing)).toEqual([]);
    expect(readRecentProjects(null)).toEqual([]);
  });
});

describe('remembering a project', () => {
  it('moves a project that was second to the top with its new time, keeping one entry per folder', () => {
    const reopened = { ...c, openedAt: '2025-02-01T00:00:00.000Z' };
    expect(withRecentProject([b, c, a], reopened)).toEqual([reopened, b, a]);
  });

  it('stores the list as compact JSON under the current key and in Orvane’s copy, and leaves the legacy key alone', () => {
    const storage = memoryStorage({ [LEGACY_RECENT_PROJECTS_KEY]: 'old' });
    const shell = createFakeShell({ store_recent_projects: null });
    storeRecentProjects({ storage, shell }, [b, a]);
    expect(storage.getItem(RECENT_PROJECTS_KEY)).toBe(JSON.stringify([b, a]));
    expect(storage.getItem(LEGACY_RECENT_PROJECTS_KEY)).toBe('old');
    expect(shell.callsOf('store_recent_projects').map(({ args }) => args.listJson)).toEqual([JSON.stringify([b, a])]);
  });
});

// The web engine drops its storage when it cannot write it: Orvane's copy of the list, written
// whole or not at all, brings the projects back.
describe('Orvane’s copy of the list', () => {
  it.each([
    { case: 'page storage lost, Orvane’s copy kept', inStorage: [], kept: [b, a], changed: false, shows: [b, a], copied: null },
    { case: 'no copy yet (a first start)', inStorage: [a], kept: null, changed: false, shows: [a], copied: [a] },
    { case: 'the list changed before the copy was read', inStorage: [c], kept: [a, b], changed: true, shows: [c], copied: null },
    { case: 'every project removed since page storage was last written', inStorage: [a], kept: [], changed: false, shows: [], copied: null },
  ])('$case: the page shows the right list', async ({ inStorage, kept, changed, shows, copied }) => {
    const fake = createFakeShell({ read_recent_projects: kept === null ? null : JSON.stringify(kept), store_recent_projects: null });
    const context = createPageContext(fake, memoryStorage({ [RECENT_PROJECTS_KEY]: JSON.stringify(inStorage) }), fixedFreshness());
    const taking = takeOrvanesRecentList(context);
    if (changed) recentProjects.of(context).update({ changed: true });
    await taking;
    expect(recentProjects.of(context).get().entries).toEqual(shows);
    expect(fake.callsOf('store_recent_projects').map(({ args }) => JSON.parse(String(args.listJson)))).toEqual(copied ? [copied] : []);
  });
});
