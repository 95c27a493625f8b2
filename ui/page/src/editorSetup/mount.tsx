// The editor setup dialog, shown while the frame has it open.
import { onDemand, registerMount } from '../core';

registerMount('editor-setup', onDemand(() => import('./EditorSetup').then((module) => module.EditorSetup)), (state) => state.editorSetup.open);
