// The update check: the banner that offers a newer version once after start, installs it
// with visible progress and restarts into it (./mount.tsx puts it on the page).
export { UpdateBanner, CHECK_DELAY_MS } from './UpdateBanner';
export { updateBanner, failureDetail, downloadPercent, type UpdateBannerState, type UpdatePhase } from './state';
