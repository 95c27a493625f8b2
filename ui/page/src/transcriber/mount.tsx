// The Transcriber tool (while the frame's flag is set) and its entries at the head of the
// projects screen's grid.
import { onDemand, registerMount } from '../core';
import { registerProjectsGridLead } from '../interview';
import { TranscriberCards } from './TranscriberCards';

registerMount('transcriber-tool', onDemand(() => import('./TranscriberTool').then((module) => module.TranscriberTool)), (state) => state.transcriberToolOpen);
registerProjectsGridLead(TranscriberCards);
