// The alignment-progress listener lives for the page's whole life and listens only while
// story work shows its progress.
import { registerMount } from '../core';
import { AlignmentProgressListener } from './progress';

registerMount('story-progress', AlignmentProgressListener);
