// Builds the page context at start: page storage read once for the frame's preferences,
// and the projects screen first.
import type { ShellPort } from '../shell';
import { pageStorage, type PageContext } from './context';
import { systemFreshness, type Freshness } from './fresh';
import { initialState } from './state';
import { createStore } from './store';

export function createPageContext(
  shell: ShellPort,
  storage: Storage | null = pageStorage(),
  fresh: Freshness = systemFreshness,
): PageContext {
  const store = createStore(initialState(storage));
  return { shell, store, storage, fresh };
}
