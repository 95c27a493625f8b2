import { useAppState } from '../core';

/**
 * The header's message line. It is the header's sibling, not its child: the header is a
 * layer below the dialogs, and the toast must stay readable above any of them.
 */
export function Toast() {
  const toast = useAppState((state) => state.toast);
  if (toast === '') return null;
  return (
    <p className="toast" role="status">
      {toast}
    </p>
  );
}
