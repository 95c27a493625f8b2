// The project settings dialog (while a project is open and the dialog is asked for), the
// project menu of a recent project and its delete dialog.
import { onDemand, registerMount } from '../core';
import { DeleteProjectDialog, ProjectMenu } from './ProjectMenu';

registerMount('project-settings', onDemand(() => import('./SettingsDialog').then((module) => module.SettingsDialog)), (state) => state.projectSettingsOpen && state.project !== null);
registerMount('project-menu', ProjectMenu);
registerMount('project-menu', DeleteProjectDialog);
