// Works that run in the background and keep the page busy. Each run of a work is counted
// from its start to its end, so two runs of the same kind (two transcriptions, a story
// request beside a refinement) keep the page busy until the last one ends, not the first.
import type { PageContext } from './context';
import { useAppState } from './pageContext';
import type { AppState, WorkKind } from './state';

/** Counts one run of `kind` as running; the function returned ends it (once, however often it is called). */
export function beginWork(context: Pick<PageContext, 'store'>, kind: WorkKind): () => void {
  const change = (by: number) =>
    context.store.update((state) => ({ works: { ...state.works, [kind]: (state.works[kind] ?? 0) + by } }));
  change(1);
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    change(-1);
  };
}

/** Runs under way of the given kinds, or of every kind when none is given. */
export function worksRunning(state: Pick<AppState, 'works'>, ...kinds: WorkKind[]): number {
  const counted = kinds.length > 0 ? kinds : (Object.keys(state.works) as WorkKind[]);
  return counted.reduce((sum, kind) => sum + (state.works[kind] ?? 0), 0);
}

export function isBusy(state: Pick<AppState, 'works'>): boolean {
  return worksRunning(state) > 0;
}

/** Whether the page is busy; the component renders again when that changes. */
export function useBusy(): boolean {
  return useAppState(isBusy);
}

/** Whether any run of the given kinds is under way; renders again when that changes. */
export function useWorkRunning(...kinds: WorkKind[]): boolean {
  return useAppState((state) => worksRunning(state, ...kinds) > 0);
}
