// A feature's own part of the page state: its store, made for each page on first use and
// kept beside the page's shared store for as long as that page lives.
import { useSyncExternalStore } from 'react';
import type { PageContext } from './context';
import { usePage } from './pageContext';
import { createStore, type Store } from './store';

export interface Slice<T> {
  /** This page's store of the slice. */
  of(context: PageContext): Store<T>;
  /** The selected part of the slice; the component renders again when it changes. */
  use<U>(select: (state: T) => U): U;
}

/** A slice whose first value `initial` makes from the page it belongs to (its page storage, say). */
export function defineSlice<T extends object>(initial: (context: PageContext) => T): Slice<T> {
  const stores = new WeakMap<object, Store<T>>();
  const of = (context: PageContext): Store<T> => {
    let store = stores.get(context.store);
    if (!store) {
      store = createStore(initial(context));
      stores.set(context.store, store);
    }
    return store;
  };
  return {
    of,
    use<U>(select: (state: T) => U): U {
      const store = of(usePage());
      return useSyncExternalStore(store.subscribe, () => select(store.get()));
    },
  };
}
