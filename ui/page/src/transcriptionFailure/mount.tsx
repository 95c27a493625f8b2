// The panel of a failed transcription, in the Vision screen's place for it.
import { registerScreenSlot } from '../review';
import { TranscriptionFailurePanel } from './FailurePanel';

registerScreenSlot('transcription-failure', TranscriptionFailurePanel);
