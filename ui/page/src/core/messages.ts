// The page's two message lines: the toast in the header, which keeps the last message
// until another replaces it, and the import alert above the header, which the user
// dismisses.
import { errorText } from '../shell';
import type { PageContext } from './context';

export function showToast(context: Pick<PageContext, 'store'>, text: string): void {
  context.store.update({ toast: text });
}

/** A caught failure in the toast, as `errorText` words it. */
export function toastError(context: Pick<PageContext, 'store'>, error: unknown): void {
  showToast(context, errorText(error));
}

/** Shows `text` in the import alert; an empty text hides it. */
export function setImportAlert(context: Pick<PageContext, 'store'>, text: string): void {
  context.store.update({ importAlert: text });
}
