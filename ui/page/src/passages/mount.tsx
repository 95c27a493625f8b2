// Passage editing: the passage list inside every expanded version, and the passage picker.
import { onDemand, registerMount } from '../core';
import { registerScreenSlot } from '../review';
import { PassagePicker } from './PassagePicker';

registerScreenSlot('passage-list', onDemand(() => import('./PassageList').then((module) => module.PassageList)));
registerMount('passage-picker', PassagePicker);
