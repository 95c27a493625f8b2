// The recent-projects list in page storage, newest first. It is read once, when the page
// first needs it, and kept in the project slice from then on. Orvane keeps a copy of its own
// in the local data folder: the web engine drops its storage when it cannot write it (a full
// disk), and with it every project the user had; that copy is replaced whole or not at all.
// When the page starts, Orvane's copy takes the place of what page storage gave, unless the
// list has changed meanwhile.
import { defineSlice, storedValue, storeValue, valid, type PageContext, type Validator } from '../core';
import type { RecentProject } from '../model';
import type { ShellPort } from '../shell';
import { readRecentProjectsCopy, storeRecentProjectsCopy } from './commands';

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

/**
 * Stores the whole list as compact JSON, in page storage and in Orvane's copy. A full or
 * refused storage keeps the list in memory only.
 */
export function storeRecentProjects(context: Pick<PageContext, 'storage' | 'shell'>, list: RecentProject[]): void {
  storeValue(context.storage, RECENT_PROJECTS_KEY, list);
  if (context.shell.insideShell) {
    storeRecentProjectsCopy(context.shell, JSON.stringify(list)).catch(() => {
      // A full disk keeps the copy written last; the list stays in memory.
    });
  }
}

/** The list the page shows, read from page storage when the page starts; `changed` once the page changed it. */
export const recentProjects = defineSlice((context) => ({ entries: readRecentProjects(context.storage), changed: false }));

/** Orvane's copy of the list, when it keeps one that reads as a list. */
async function storedByOrvane(shell: ShellPort): Promise<RecentProject[] | null> {
  const text = await readRecentProjectsCopy(shell).catch(() => null);
  if (typeof text !== 'string') return null;
  try {
    return RECENT_PROJECTS.validate(JSON.parse(text));
  } catch {
    return null;
  }
}

/**
 * Takes Orvane's copy of the list in place of the one page storage gave, when the page has
 * not changed the list since it started. With no copy yet (a first start of this version),
 * the list from page storage becomes Orvane's copy.
 */
export async function takeOrvanesRecentList(context: PageContext): Promise<void> {
  if (!context.shell.insideShell) return;
  const kept = await storedByOrvane(context.shell);
  const recent = recentProjects.of(context);
  if (recent.get().changed) return;
  if (kept) {
    recent.update({ entries: kept });
    storeValue(context.storage, RECENT_PROJECTS_KEY, kept);
  } else if (recent.get().entries.length > 0) {
    storeRecentProjects(context, recent.get().entries);
  }
}
