// The page's answers to the transfer view's events: a dropped clip, the hover over the
// window, native failures and how a drag out ended.
import { setImportAlert, showToast, useShellEvent, usePage } from '../core';
import { importFinalCutClip } from './clipImport';

export const HANDED_OFF_TEXT = 'Story handed off. Check the result in Final Cut Pro.';
export const CANCELLED_TEXT = 'Drag cancelled. Your story is ready to try again.';

export function FinalCutEvents() {
  const context = usePage();
  // Each handler reads the page's state when its event arrives, so the listeners stay.
  useShellEvent<string>('final-cut-import', (payload) => void importFinalCutClip(context, String(payload)));
  useShellEvent<string>('final-cut-hover', (payload) => context.store.update({ finalCutHover: payload === 'true' }));
  useShellEvent<string>('final-cut-error', (payload) => setImportAlert(context, String(payload)));
  useShellEvent<string>('final-cut-drag-ended', (payload) =>
    showToast(context, payload === 'cancelled' ? CANCELLED_TEXT : HANDED_OFF_TEXT),
  );
  return null;
}
