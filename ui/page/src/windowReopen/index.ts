// The page loaded again after its previous page stopped unexpectedly.
//   WINDOW_VIEW_KEY     page storage key of the window's view (open project folder, screen)
//   REOPENED_MESSAGE    the toast of a reopened page
export { WINDOW_VIEW_KEY } from './view';
export { REOPENED_MESSAGE } from './reopen';
