// The panel of a failed transcription, in the Vision screen's place for it.
import { onDemand } from '../core';
import { registerScreenSlot } from '../review';

registerScreenSlot('transcription-failure', onDemand(() => import('./FailurePanel').then((module) => module.TranscriptionFailurePanel)));
