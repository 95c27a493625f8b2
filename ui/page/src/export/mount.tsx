// The export dialog while a version is set, and the progress panel, always mounted for
// the render-progress listener it holds.
import { onDemand, registerMount } from '../core';
import { ExportProgress } from './ExportProgress';
import './export.css';

registerMount('export-progress', ExportProgress);
registerMount('export-dialog', onDemand(() => import('./ExportDialog').then((module) => module.ExportDialog)), (state) => state.exportDialog !== null && state.project !== null);
