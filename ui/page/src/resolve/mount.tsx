// The Resolve connection runs beside the editor setup dialog, which shows its status; each
// version of an interview from Resolve gets its "Send to Resolve" button.
import { registerMount } from '../core';
import { registerScreenSlot } from '../review';
import { ResolveConnection } from './ResolveConnection';
import { SendToResolveButton } from './SendToResolveButton';

registerMount('editor-setup', ResolveConnection);
registerScreenSlot('resolve-hand-off', SendToResolveButton);
