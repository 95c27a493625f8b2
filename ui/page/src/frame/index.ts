// The frame of the page: the main element with its places, the header, the menu drawer,
// App settings, the Escape key, the failure boundary, and what the frame does for the
// editor setup dialog and Getting started.
export { Frame } from './Frame';
export { FailureBoundary } from './FailureBoundary';
export {
  goToProjectOverview,
  openSavedProject,
  openEditorSetup,
  choosePlatform,
  finishGettingStarted,
  checkPersonalisation,
  closeOnEscape,
} from './actions';
export { buildLabelText, VERSION_LABEL, BUILD_LABEL } from './buildSettings';
