// Hands the page context to the component tree and reads the shared state.
import { createContext, useContext, useSyncExternalStore, type ReactNode } from 'react';
import type { PageContext } from './context';
import type { AppState } from './state';

const Context = createContext<PageContext | null>(null);

export function PageContextProvider({ value, children }: { value: PageContext; children: ReactNode }) {
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

export function usePage(): PageContext {
  const context = useContext(Context);
  if (!context) throw new Error('The page context is missing.');
  return context;
}

/** The selected part of the shared state; the component renders again when it changes. */
export function useAppState<T>(select: (state: AppState) => T): T {
  const { store } = usePage();
  return useSyncExternalStore(store.subscribe, () => select(store.get()));
}
