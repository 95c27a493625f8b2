// The projects screen's "Export" entry: a stored project becomes the open project and the
// export dialog opens on its first complete version, without leaving the projects screen.
import { openExportDialog, showToast, toastError, type PageContext } from '../core';
import { isCompleteVersion } from '../model';
import { askInWindow, documentFromStored, mayOpenOver, openingView, projectCommands, readStoredDocument, writePendingChange } from '../project';

export const NOTHING_TO_EXPORT_TEXT = 'This project has no completed story to export yet.';

export async function openProjectExport(context: PageContext, path: string): Promise<void> {
  try {
    // The open project's change not on disk yet is written first, as any opening does.
    const unwritten = await writePendingChange(context);
    const loaded = await projectCommands(context.shell).readProject(path);
    const document = documentFromStored(readStoredDocument(loaded.manifest), context.fresh);
    const first = document.plans.find(isCompleteVersion);
    if (!first) {
      showToast(context, NOTHING_TO_EXPORT_TEXT);
      return;
    }
    if (!mayOpenOver(context, unwritten, document.name, askInWindow)) return;
    // The page's copies of the Vision and the target length are the new project's, so the
    // one that was open before can never be written into this one.
    const { visionText, targetDurationMinutes } = openingView(document);
    context.store.update({
      project: { document, folder: loaded.projectPath, srtText: loaded.srtText, storedDigest: loaded.digest },
      visionText,
      targetDurationMinutes,
      projectMenuPath: null,
    });
    openExportDialog(context, first.id);
  } catch (error) {
    toastError(context, error);
  }
}
