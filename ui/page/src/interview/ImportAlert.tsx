import { usePage } from '../frame/pageContext';
import { setImportAlert, useInterviewState } from './state';

/** The import alert: a dismissable strip above the header while it holds a text. */
export function ImportAlert() {
  const context = usePage();
  const text = useInterviewState(context, (state) => state.importAlert);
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
