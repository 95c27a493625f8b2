// The page that the window loaded again after its previous page stopped unexpectedly:
// it says so, and opens the project that was open, from its folder, on the screen it showed.
import { showToast, type PageContext } from '../core';
import { openProject } from '../project';
import { storyOpeningHooks } from '../story';
import type { WindowView } from './view';

export const REOPENED_MESSAGE = "Orvane's window stopped unexpectedly and was reopened.";

/** Shows `view` again; a project that no longer opens leaves its failure in the toast. */
export async function reopenWindowView(context: PageContext, view: WindowView | null): Promise<void> {
  if (view?.folder) {
    if (!(await openProject(context, view.folder, storyOpeningHooks(context)))) return;
    context.store.update({ screen: view.screen });
  }
  showToast(context, REOPENED_MESSAGE);
}
