// The question before closing without an unsaved edit, and the offer of a kept copy.
import { registerMount } from '../core';
import { CloseQuestion, RescueOffer } from './KeptEdits';

registerMount('kept-edits', RescueOffer);
registerMount('kept-edits', CloseQuestion);
