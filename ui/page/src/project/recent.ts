// The recent-projects list in page storage, newest first. It is read once, when the page
// first needs it, and kept in the project slice from then on.
import { defineSlice, storedValue, storeValue, valid, type Validator } from '../core';
import type { RecentProject } from '../model';

export const RECENT_PROJECTS_KEY = 'orvane-recent-projects';
/** Written by earlier installations; read when the current key is absent, never written. */
export const LEGACY_RECENT_PROJECTS_KEY = 'velquist-recent-projects';

function newestFirst(list: RecentProject[]): RecentProject[] {
  return [...list].sort((a, b) => (a.openedAt < b.openedAt ? 1 : a.openedAt > b.openedAt ? -1 : 0));
}

const RECENT_PROJECT = valid.objectOnly({ name: valid.string, path: valid.string, openedAt: valid.anything });

// Entries whose name or path is not text are skipped; one without an `openedAt` text makes
// the whole list unreadable, as does anything but a list.
const RECENT_PROJECTS: Validator<RecentProject[]> = valid.withDefault(
  valid.map(valid.arrayOf(RECENT_PROJECT, { failingItems: 'drop' }), (entries) =>
    entries.every((entry): entry is RecentProject => typeof entry.openedAt === 'string') ? newestFirst(entries) : [],
  ),
  () => [],
);

/** Never fails: anything unreadable, or an entry without an `openedAt` text, gives an empty list. */
export function readRecentProjects(storage: Storage | null): RecentProject[] {
  return (
    storedValue(storage, RECENT_PROJECTS_KEY, RECENT_PROJECTS) ??
    storedValue(storage, LEGACY_RECENT_PROJECTS_KEY, RECENT_PROJECTS) ??
    []
  );
}

/** The list with `entry` first in place of any entry with the same path, newest first. */
export function withRecentProject(list: RecentProject[], entry: RecentProject): RecentProject[] {
  return newestFirst([entry, ...list.filter((item) => item.path !== entry.path)]);
}

/** Stores the whole list as compact JSON. A full or refused storage keeps the list in memory only. */
export function storeRecentProjects(storage: Storage | null, list: RecentProject[]): void {
  storeValue(storage, RECENT_PROJECTS_KEY, list);
}

/** The list the page shows, read from page storage when the page starts. */
export const recentProjects = defineSlice((context) => ({ entries: readRecentProjects(context.storage) }));
