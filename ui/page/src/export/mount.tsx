// The export dialog while a version is set, and the progress panel, always mounted for
// the render-progress listener it holds.
import { registerMount } from '../core';
import { ExportDialog } from './ExportDialog';
import { ExportProgress } from './ExportProgress';
import './export.css';

registerMount('export-progress', ExportProgress);
registerMount('export-dialog', ExportDialog, (state) => state.exportDialog !== null && state.project !== null);
