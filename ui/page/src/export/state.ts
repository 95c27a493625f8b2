// The export feature's own state: the dialog's choices that outlive one opening, and the
// progress of the run under way. The dialog's version, format and location are in the
// shared state (openExportDialog), so any screen can open it.
import { defineSlice } from '../core';
import type { EditingApp } from './names';

export interface ExportRunState {
  /** Used for XML; set from the preferred platform whenever the dialog's version changes. */
  editingApp: EditingApp;
  openAfterExport: boolean;
  exporting: boolean;
  /** Whether the progress panel is folded. */
  minimised: boolean;
  /** The last progress percentage. */
  percent: number;
  stageLabel: string;
}

export const exportRun = defineSlice<ExportRunState>(() => ({
  editingApp: 'premiere',
  openAfterExport: false,
  exporting: false,
  minimised: false,
  percent: 0,
  stageLabel: '',
}));
