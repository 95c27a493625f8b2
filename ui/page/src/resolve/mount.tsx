// The Resolve connection runs beside the editor setup dialog, which shows its status; each
// version of an interview from Resolve gets its "Send to Resolve" button.
import { onDemand, registerMount } from '../core';
import { registerScreenSlot } from '../review';
import { ResolveConnection } from './ResolveConnection';

registerMount('editor-setup', ResolveConnection);
registerScreenSlot('resolve-hand-off', onDemand(() => import('./SendToResolveButton').then((module) => module.SendToResolveButton)));
