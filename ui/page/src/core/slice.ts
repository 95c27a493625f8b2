// A feature's own part of the page state: its store, made for each page on first use and
// kept beside the page's shared store for as long as that page lives. Beside it, a module's
// own per-page values that nothing renders from (timers, tickets, registries).
import { useSyncExternalStore } from 'react';
import type { PageContext } from './context';
import { usePage } from './pageContext';
import { createStore, type Store } from './store';

/** What a page is known by: its shared store or, for modules handed only the shell, its shell port. */
export type PageKey = PageContext['store'] | PageContext['shell'];

// One value per page, made on the page's first use and dropped with the page.
function keptPerPage<T>(): (page: PageKey, make: () => T) => T {
  const values = new WeakMap<PageKey, T>();
  return (page, make) => {
    if (values.has(page)) return values.get(page) as T;
    const value = make();
    values.set(page, value);
    return value;
  };
}

export interface Slice<T> {
  /** This page's store of the slice. */
  of(context: PageContext): Store<T>;
  /** The selected part of the slice; the component renders again when it changes. */
  use<U>(select: (state: T) => U): U;
}

/** A slice whose first value `initial` makes from the page it belongs to (its page storage, say). */
export function defineSlice<T extends object>(initial: (context: PageContext) => T): Slice<T> {
  const stores = keptPerPage<Store<T>>();
  const of = (context: PageContext): Store<T> => stores(context.store, () => createStore(initial(context)));
  return {
    of,
    use<U>(select: (state: T) => U): U {
      const store = of(usePage());
      return useSyncExternalStore(store.subscribe, () => select(store.get()));
    },
  };
}

/**
 * A module's own value for each page, made by `initial` on the page's first use and changed
 * in place: `const runs = perPage(() => ({ count: 0 }))`, then `runs(context.store).count++`.
 */
export function perPage<T extends object>(initial: () => T): (page: PageKey) => T {
  const values = keptPerPage<T>();
  return (page) => values(page, initial);
}
