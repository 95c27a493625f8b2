// What the window shows: the open project's folder and the screen. Kept in page storage as
// it changes, so that the page the window loads again after its process stopped can show
// the same. A missing or otherwise shaped value reads as nothing to show.
import { storedValue, storeValue, valid, type PageContext, type Screen } from '../core';

export const WINDOW_VIEW_KEY = 'ov-window-view-v1';

export interface WindowView {
  folder: string | null;
  screen: Screen;
}

const SCREENS = ['projects', 'vision', 'review'] as const satisfies readonly Screen[];

const WINDOW_VIEW = valid.objectOnly({ folder: valid.nullable(valid.string), screen: valid.literal(...SCREENS) });

export function readWindowView(storage: Storage | null): WindowView | null {
  return storedValue(storage, WINDOW_VIEW_KEY, WINDOW_VIEW) ?? null;
}

/** Stores the window's view each time it changes; answers the function that stops it. */
export function followWindowView(context: PageContext): () => void {
  let stored = '';
  return context.store.subscribe(() => {
    const { project, screen } = context.store.get();
    const view: WindowView = { folder: project?.folder ?? null, screen };
    const text = JSON.stringify(view);
    if (text === stored) return;
    stored = text;
    // A refused write leaves the last view that was stored.
    storeValue(context.storage, WINDOW_VIEW_KEY, view);
  });
}
