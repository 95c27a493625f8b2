// A retry of the failed run counts from its press, not only once the recording has been
// inspected and the run has begun, so a second press in between starts nothing.
import { defineSlice } from '../core';

export const recoveryState = defineSlice(() => ({ retrying: false }));
