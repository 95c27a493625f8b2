// The Transcriber tool (while the frame's flag is set) and its entries at the head of the
// projects screen's grid.
import { registerMount } from '../core';
import { registerProjectsGridLead } from '../interview';
import { TranscriberCards } from './TranscriberCards';
import { TranscriberTool } from './TranscriberTool';

registerMount('transcriber-tool', TranscriberTool, (state) => state.transcriberToolOpen);
registerProjectsGridLead(TranscriberCards);
