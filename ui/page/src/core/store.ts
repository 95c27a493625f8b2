// A small store for the page's shared state: one value, replaced whole on every change,
// read by components through useSyncExternalStore.

export interface Store<T> {
  get(): T;
  /** Applies `change` to the current value; listeners run once per call. */
  update(change: Partial<T> | ((current: T) => Partial<T>)): void;
  subscribe(listener: () => void): () => void;
}

export function createStore<T extends object>(initial: T): Store<T> {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    update(change) {
      const patch = typeof change === 'function' ? change(value) : change;
      value = { ...value, ...patch };
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
