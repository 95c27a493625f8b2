// The update banner's state for the page's lifetime, and what its buttons do.
import { defineSlice, isBusy, toastError, type PageContext } from '../core';
import { errorMessage } from '../shell';
import { checkForUpdate, downloadAndInstall, type UpdateOffer } from './commands';

export type UpdatePhase = 'idle' | 'downloading' | 'installed' | 'failed';

export interface UpdateBannerState {
  update: UpdateOffer | null;
  phase: UpdatePhase;
  downloaded: number;
  total: number | null;
  checkFailed: boolean;
  /** A check is under way: nothing is shown meanwhile. */
  checking: boolean;
  /** The cleaned message of the last install failure. */
  detail: string;
}

export const updateBanner = defineSlice<UpdateBannerState>(() => ({
  update: null,
  phase: 'idle',
  downloaded: 0,
  total: null,
  checkFailed: false,
  checking: false,
  detail: '',
}));

export const DETAIL_LENGTH = 360;
const WEB_ADDRESS = /https?:\/\/\S+/gi;

/** The install failure as shown: web addresses replaced, at most 360 characters. */
export function failureDetail(error: unknown): string {
  return Array.from(errorMessage(error).replace(WEB_ADDRESS, '[update address]'))
    .slice(0, DETAIL_LENGTH)
    .join('');
}

/** min(100, round(downloaded ÷ total × 100)) when the length is known and above 0. */
export function downloadPercent(downloaded: number, total: number | null): number | null {
  if (total === null || total <= 0) return null;
  return Math.min(100, Math.round((downloaded / total) * 100));
}

export async function checkAgain(context: PageContext): Promise<void> {
  const banner = updateBanner.of(context);
  banner.update({ checkFailed: false, checking: true });
  try {
    const found = await checkForUpdate(context.shell);
    banner.update(found ? { update: found } : {});
  } catch (error) {
    console.error('Orvane update check failed', error);
    banner.update({ checkFailed: true });
  } finally {
    banner.update({ checking: false });
  }
}

export async function installUpdate(context: PageContext): Promise<void> {
  const banner = updateBanner.of(context);
  const { update, phase } = banner.get();
  if (!update || phase === 'downloading' || isBusy(context.store.get())) return;
  banner.update({ phase: 'downloading', downloaded: 0, total: null, detail: '' });
  try {
    await downloadAndInstall(context.shell, (report) => {
      if (report.kind === 'started') banner.update({ total: report.contentLength });
      else banner.update((state) => ({ downloaded: state.downloaded + report.length }));
    });
    banner.update({ phase: 'installed' });
  } catch (error) {
    console.error('Orvane update install failed', error);
    banner.update({ phase: 'failed', detail: failureDetail(error) });
  }
}

/** "Later": no update is offered for the rest of this run. */
export function forgetUpdate(context: PageContext): void {
  updateBanner.of(context).update({ update: null, phase: 'idle', detail: '' });
}

/** "Try again": back to the offer, from which "Install update" starts again. */
export function backToOffer(context: PageContext): void {
  updateBanner.of(context).update({ phase: 'idle' });
}

export async function restartIntoUpdate(context: PageContext): Promise<void> {
  try {
    await context.shell.relaunch();
  } catch (error) {
    toastError(context, error);
  }
}
