import { toastError, useAppState, usePage } from '../core';
import type { Plan } from '../model';
import { sendToResolve } from './send';

/** The version's "Send to Resolve" button, shown only for an interview that came from Resolve. */
export function SendToResolveButton({ version, blocked }: { version: Plan; blocked: boolean }) {
  const context = usePage();
  const fromResolve = useAppState((state) => state.project?.document.resolveOrigin != null);
  if (!fromResolve) return null;
  return (
    <button
      type="button"
      className="primary"
      disabled={blocked}
      onClick={() => void sendToResolve(context, version).catch((failure: unknown) => toastError(context, failure))}
    >
      Send to Resolve
    </button>
  );
}
