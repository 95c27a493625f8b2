import { setImportAlert, useAppState, usePage } from '../core';

/** The import alert: a dismissable strip above the header while it holds a text. */
export function ImportAlert() {
  const context = usePage();
  const text = useAppState((state) => state.importAlert);
  if (text === '') return null;
  return (
    <div className="fcp-error" role="alert" data-testid="import-alert">
      <span>{text}</span>
      <button type="button" onClick={() => setImportAlert(context, '')}>
        Dismiss
      </button>
    </div>
  );
}
