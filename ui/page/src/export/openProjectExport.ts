// The projects screen's "Export" entry: a stored project becomes the open project and the
// export dialog opens on its first complete version, without leaving the projects screen.
import { openExportDialog, type PageContext } from '../core';
import { isCompleteVersion } from '../model';
import { openProject } from '../project';

export const NOTHING_TO_EXPORT_TEXT = 'This project has no completed story to export yet.';

export async function openProjectExport(context: PageContext, path: string): Promise<void> {
  // Opened as any project is (the open one's change not on disk yet written first), but on
  // the screen the page shows; a project with nothing to export is not opened at all.
  const opened = await openProject(context, path, {
    refuse: (document) => (document.plans.some(isCompleteVersion) ? null : NOTHING_TO_EXPORT_TEXT),
    screen: 'current',
  });
  const first = opened ? context.store.get().project?.document.plans.find(isCompleteVersion) : undefined;
  if (first) openExportDialog(context, first.id);
}
