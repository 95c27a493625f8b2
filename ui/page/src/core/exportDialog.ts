// Which version the export dialog is open on, kept in the shared state so that any screen
// can open the dialog without importing the export feature. The dialog's other choices
// (editing app, the reveal after export) and the progress of a run belong to that feature.
import type { PageContext } from './context';

/** Opens the export dialog on a version of the open project, with "video" and the default location. */
export function openExportDialog(context: Pick<PageContext, 'store'>, versionId: string): void {
  context.store.update({ exportDialog: { versionId, format: 'video', location: '' } });
}

export function closeExportDialog(context: Pick<PageContext, 'store'>): void {
  context.store.update({ exportDialog: null });
}
