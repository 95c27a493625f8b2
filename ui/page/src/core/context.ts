// What every page feature is handed: the shell port, the shared store, page storage and
// the source of times and identifiers.
import type { ShellPort } from '../shell';
import type { Freshness } from './fresh';
import type { AppStore } from './state';

export interface PageContext {
  shell: ShellPort;
  store: AppStore;
  /** Page storage; null where the web engine refuses it. */
  storage: Storage | null;
  fresh: Freshness;
}

/** The page's local storage, or null where reading it throws (storage disabled). */
export function pageStorage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}
