// The Director's Vision and review screens, each shown on its screen while a project is
// open, and the guide and version menu over them.
import { registerMount } from '../core';
import { Guide } from './Guide';
import { ReviewScreen } from './ReviewScreen';
import { VersionMenu } from './VersionMenu';
import { VisionScreen } from './VisionScreen';

registerMount('vision-screen', VisionScreen, (state) => state.screen === 'vision' && state.project !== null);
registerMount('review-screen', ReviewScreen, (state) => state.screen === 'review' && state.project !== null);
registerMount('guide-and-version-menu', Guide, (state) => state.guideOpen);
registerMount('guide-and-version-menu', VersionMenu, (state) => state.versionMenuId !== null);
