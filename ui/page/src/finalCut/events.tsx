// The page's answers to the transfer view's events: a dropped clip, the hover over the
// window, native failures and how a drag out ended.
import { setImportAlert, showToast, useShellEvent, usePage } from '../core';
import { importFinalCutClip } from './clipImport';
import { listenToClipDrops, listenToDragEndings, listenToHover, listenToTransferErrors } from './commands';

export const HANDED_OFF_TEXT = 'Story handed off. Check the result in Final Cut Pro.';
export const CANCELLED_TEXT = 'Drag cancelled. Your story is ready to try again.';

export function FinalCutEvents() {
  const context = usePage();
  // Each handler reads the page's state when its event arrives, so the listeners stay.
  useShellEvent(listenToClipDrops, (xml) => void importFinalCutClip(context, xml));
  useShellEvent(listenToHover, (over) => context.store.update({ finalCutHover: over }));
  useShellEvent(listenToTransferErrors, (text) => setImportAlert(context, text));
  useShellEvent(listenToDragEndings, (ending) => showToast(context, ending === 'cancelled' ? CANCELLED_TEXT : HANDED_OFF_TEXT));
  return null;
}
