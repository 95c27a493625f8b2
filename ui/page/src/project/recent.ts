// The recent-projects list in page storage, newest first. It is read once, when the page
// first needs it, and kept in the project slice from then on.
import { defineSlice, valid } from '../core';
import type { RecentProject } from '../model';

export const RECENT_PROJECTS_KEY = 'orvane-recent-projects';
/** Written by earlier installations; read when the current key is absent, never written. */
export const LEGACY_RECENT_PROJECTS_KEY = 'velquist-recent-projects';

function storedText(storage: Storage, key: string): string | null {
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

function newestFirst(list: RecentProject[]): RecentProject[] {
  return [...list].sort((a, b) => (a.openedAt < b.openedAt ? 1 : a.openedAt > b.openedAt ? -1 : 0));
}

/** Never fails: anything unreadable, or an entry without an `openedAt` text, gives an empty list. */
export function readRecentProjects(storage: Storage | null): RecentProject[] {
  if (!storage) return [];
  const text = storedText(storage, RECENT_PROJECTS_KEY) ?? storedText(storage, LEGACY_RECENT_PROJECTS_KEY);
  if (text === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const entries: RecentProject[] = [];
  for (const element of value) {
    const entry = valid.objectOrEmpty.validate(element);
    if (typeof entry.name !== 'string' || typeof entry.path !== 'string') continue;
    if (typeof entry.openedAt !== 'string') return [];
    entries.push({ name: entry.name, path: entry.path, openedAt: entry.openedAt });
  }
  return newestFirst(entries);
}

/** The list with `entry` first in place of any entry with the same path, newest first. */
export function withRecentProject(list: RecentProject[], entry: RecentProject): RecentProject[] {
  return newestFirst([entry, ...list.filter((item) => item.path !== entry.path)]);
}

/** Stores the whole list as compact JSON. A full or refused storage keeps the list in memory only. */
export function storeRecentProjects(storage: Storage | null, list: RecentProject[]): void {
  try {
    storage?.setItem(RECENT_PROJECTS_KEY, JSON.stringify(list));
  } catch {
    // The list on screen stays right for this run.
  }
}

/** The list the page shows, read from page storage when the page starts. */
export const recentProjects = defineSlice((context) => ({ entries: readRecentProjects(context.storage) }));
