// Builds the page context at start: page storage read once for the preferences and the
// recent projects, and the projects screen first.
import { systemFreshness, type Freshness } from '../project/fresh';
import { readRecentProjects } from '../project/recent';
import type { ShellPort } from '../shell/port';
import { pageStorage, type PageContext } from './context';
import { initialState } from './state';
import { createStore } from './store';

export function createPageContext(
  shell: ShellPort,
  storage: Storage | null = pageStorage(),
  fresh: Freshness = systemFreshness,
): PageContext {
  const store = createStore(initialState(storage, readRecentProjects(storage)));
  return { shell, store, storage, fresh };
}
