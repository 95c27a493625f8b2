// The Resolve connection runs beside the editor setup dialog, which shows its status.
import { registerMount } from '../core';
import { ResolveConnection } from './ResolveConnection';

registerMount('editor-setup', ResolveConnection);
