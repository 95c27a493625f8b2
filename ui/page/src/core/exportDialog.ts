// Which version the export dialog is open on, kept in the shared state so that any screen
// can open the dialog without importing the export feature. The dialog's other choices
// (editing app, the reveal after export) and the progress of a run belong to that feature.
import type { PageContext } from './context';

/** The formats of the dialog's row of buttons, in their order on screen. */
export const EXPORT_FORMATS = ['video', 'audio', 'xml', 'captions', 'csv'] as const;
export type ExportFormat = (typeof EXPORT_FORMATS)[number];

export interface ExportDialogState {
  /** `id` of the version the dialog exports; the dialog is open while this is set. */
  versionId: string;
  format: ExportFormat;
  /** The folder chosen or typed by the user; empty means the project's exports folder. */
  location: string;
}

/** Opens the export dialog on a version of the open project, with "video" and the default location. */
export function openExportDialog(context: Pick<PageContext, 'store'>, versionId: string): void {
  context.store.update({ exportDialog: { versionId, format: 'video', location: '' } });
}

export function closeExportDialog(context: Pick<PageContext, 'store'>): void {
  context.store.update({ exportDialog: null });
}
