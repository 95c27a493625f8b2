// The projects screen, the new-interview dialog (shown by its own open flag) and the
// import alert.
import { registerMount } from '../core';
import { ImportAlert } from './ImportAlert';
import { NewInterviewDialog } from './NewInterviewDialog';
import { ProjectsScreen } from './ProjectsScreen';

registerMount('import-alert', ImportAlert);
registerMount('projects-screen', ProjectsScreen, (state) => state.screen === 'projects');
registerMount('new-interview', NewInterviewDialog);
