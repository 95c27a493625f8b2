// The one dialog in which the user lets a Premiere panel connect, by comparing its code.
// It works for the page's whole life inside the shell; `defer` only hides it, while its
// poll, its listener and its state go on.
import { useEffect, useId } from 'react';
import { Modal, usePage, useShellEvent } from '../core';
import { listenToFolderPairings } from './commands';
import {
  askPairingStatus,
  closePairingFailure,
  decidePairing,
  PAIRING_POLL_MS,
  pairingWaits,
  registerPairingPoll,
  shownCode,
  takeFolderPairing,
  usePairingState,
} from './pairing';

export const PAIRING_QUESTION = 'Allow this Premiere panel to connect?';
export const PAIRING_ATTENTION = 'Premiere connection needs attention';
export const PAIRING_INFORMATION =
  'This allows the panel to exchange clips and stories with Orvane on this computer. No cloud connection is used.';

export function PremierePairingDialog({ defer = false }: { defer?: boolean }) {
  const context = usePage();
  const headingId = useId();
  const state = usePairingState((current) => current);

  useEffect(() => {
    if (!context.shell.insideShell) return;
    let mounted = true;
    const stillMounted = () => mounted;
    const poll = () => void askPairingStatus(context, stillMounted);
    poll();
    const timer = setInterval(poll, PAIRING_POLL_MS);
    registerPairingPoll(context, poll);
    return () => {
      mounted = false;
      clearInterval(timer);
      registerPairingPoll(context, null);
    };
  }, [context]);
  useShellEvent(listenToFolderPairings, (url) => void takeFolderPairing(context, url));

  if (defer || !context.shell.insideShell || !pairingWaits(state)) return null;
  const code = shownCode(state);
  const failed = state.errorText !== '';
  return (
    <Modal
      className="premiere-pairing-dialog"
      backdropClassName="premiere-pairing"
      labelledBy={headingId}
      onClose={() => closePairingFailure(context)}
    >
      <h2 id={headingId}>{failed ? PAIRING_ATTENTION : PAIRING_QUESTION}</h2>
      {code !== null ? (
        <p>
          Check that code <strong>{code}</strong> matches the code in your Premiere panel.
        </p>
      ) : null}
      <p>{PAIRING_INFORMATION}</p>
      {failed ? <p role="alert">{state.errorText}</p> : null}
      <div className="modal-actions">
        {failed ? (
          <button type="button" className="primary" onClick={() => closePairingFailure(context)}>
            Close
          </button>
        ) : (
          <>
            <button type="button" onClick={() => void decidePairing(context, false)}>
              Don’t allow
            </button>
            <button type="button" className="primary" onClick={() => void decidePairing(context, true)}>
              Allow connection
            </button>
          </>
        )}
      </div>
    </Modal>
  );
}
