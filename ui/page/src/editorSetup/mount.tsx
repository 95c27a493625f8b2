// The editor setup dialog, shown while the frame has it open.
import { registerMount } from '../core';
import { EditorSetup } from './EditorSetup';

registerMount('editor-setup', EditorSetup, (state) => state.editorSetup.open);
