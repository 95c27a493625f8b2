// What the page shows when it cannot start: the start-up failure page, shown by the loader
// when the page's script cannot load and by the frame's failure boundary when it fails
// while rendering.
export { FAILURE_HEADING, FAILURE_REQUEST, failureMessage, showStartupFailure } from './failurePage';
