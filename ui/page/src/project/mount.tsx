// The question before closing without an unsaved edit, and the offer of a kept copy.
import { registerMount } from '../core';
import { RescueOffer, UnsavedQuestion } from './KeptEdits';

registerMount('kept-edits', RescueOffer);
registerMount('kept-edits', UnsavedQuestion);
