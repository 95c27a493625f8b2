// "Privacy & data": the sharing checkbox, the way to the privacy notice and how to ask
// for the service's data to be deleted. Only its close button closes it.
import { useId, type ChangeEvent } from 'react';
import { Modal } from '../core';
import { errorText } from '../shell';
import { PRIVACY_CONTACT } from './privacyTexts';
import type { ServiceCredential } from './serviceCredential';
import { changeSharingChoice } from './usage';
import './privacy.css';

export interface PrivacyDataDialogProps {
  open: boolean;
  onClose: () => void;
  /** Page storage, where the usage events wait to be sent. */
  storage: Storage | null;
  /** The held credential; without one the box shows unticked and a change does nothing. */
  credential: ServiceCredential | null;
  /** Receives the credential with the choice as the service recorded it. */
  onCredentialChange: (credential: ServiceCredential) => void;
  /** The header's message line: a failed change is reported there. */
  onToast: (text: string) => void;
  /** "Read privacy notice": opens the notice above this dialog. */
  onReadNotice: () => void;
}

export function PrivacyDataDialog({
  open,
  onClose,
  storage,
  credential,
  onCredentialChange,
  onToast,
  onReadNotice,
}: PrivacyDataDialogProps) {
  const titleId = useId();
  if (!open) return null;

  function changeSharing(event: ChangeEvent<HTMLInputElement>) {
    if (!credential) return;
    changeSharingChoice(storage, credential, event.target.checked).then(onCredentialChange, (error: unknown) =>
      onToast(errorText(error)),
    );
  }

  return (
    <Modal className="privacy-data" labelledBy={titleId} closeLabel="Close" onClose={onClose}>
      <h2 id={titleId}>Privacy &amp; data</h2>
      <p>Usage data is optional and never includes your recordings, transcript, instructions, filenames, or paths.</p>
      <label className="privacy-share">
        <input type="checkbox" checked={credential?.analyticsConsent === true} onChange={changeSharing} />
        Share usage and performance data
      </label>
      <button type="button" className="quiet" onClick={onReadNotice}>
        Read privacy notice
      </button>
      <p className="privacy-deletion">
        To see or delete the data the Orvane service holds about this install, email {PRIVACY_CONTACT} and we will
        answer within 30 days.
      </p>
    </Modal>
  );
}
