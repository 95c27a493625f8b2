// The Director's Vision and review screens, each shown on its screen while a project is
// open, and the guide and version menu over them.
import { onDemand, registerMount } from '../core';

registerMount('vision-screen', onDemand(() => import('./VisionScreen').then((module) => module.VisionScreen)), (state) => state.screen === 'vision' && state.project !== null);
registerMount('review-screen', onDemand(() => import('./ReviewScreen').then((module) => module.ReviewScreen)), (state) => state.screen === 'review' && state.project !== null);
registerMount('guide-and-version-menu', onDemand(() => import('./Guide').then((module) => module.Guide)), (state) => state.guideOpen);
registerMount('guide-and-version-menu', onDemand(() => import('./VersionMenu').then((module) => module.VersionMenu)), (state) => state.versionMenuId !== null);
