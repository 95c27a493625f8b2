// The Director's Vision and review screens, each shown on its screen while a project is open.
import { registerMount } from '../core';
import { ReviewScreen, VisionScreen } from './screens';

registerMount('vision-screen', VisionScreen, (state) => state.screen === 'vision' && state.project !== null);
registerMount('review-screen', ReviewScreen, (state) => state.screen === 'review' && state.project !== null);
