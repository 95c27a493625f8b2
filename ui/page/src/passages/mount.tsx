// Passage editing: the passage list inside every expanded version, and the passage picker.
import { registerMount } from '../core';
import { registerScreenSlot } from '../review';
import { PassageList } from './PassageList';
import { PassagePicker } from './PassagePicker';

registerScreenSlot('passage-list', PassageList);
registerMount('passage-picker', PassagePicker);
