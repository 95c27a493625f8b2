// The privacy notice, above the "Privacy & data" dialog. A press on its backdrop, "×" or
// "Done" closes it.
import { useId } from 'react';
import { Modal } from '../core';
import { PRIVACY_CONTACT, PRIVACY_DOCUMENTS_VERSION } from './privacyTexts';
import './privacy.css';

export interface PrivacyNoticeProps {
  open: boolean;
  onClose: () => void;
}

export function PrivacyNotice({ open, onClose }: PrivacyNoticeProps) {
  const titleId = useId();
  if (!open) return null;

  return (
    <Modal
      className="privacy-notice"
      backdropClassName="privacy-notice-layer"
      labelledBy={titleId}
      closeLabel="Close"
      onClose={onClose}
      backdropCloses="press"
    >
      <p className="eyebrow">Orvane demo · {PRIVACY_DOCUMENTS_VERSION}</p>
      <h2 id={titleId}>Privacy notice</h2>
      <p>
        <strong>Controller and contact:</strong> Velquist, the maker of Orvane, controls the data described here.
        Write to {PRIVACY_CONTACT} with any question about it.
      </p>
      <p>
        <strong>Required service data:</strong> to authorise requests and prevent abuse, the service keeps a random
        identifier of this install, the time and size of each request, and the state of each story job.
      </p>
      <p>
        <strong>AI editing:</strong> when you request a story, the transcript text and your editorial direction go
        through the Orvane service to OpenAI. Original recordings, filenames, paths, and project names are not sent.
      </p>
      <p>
        <strong>Optional usage data:</strong> if you choose to share it, we collect pseudonymous timings, app/build
        and editor versions, broad computer hardware details, media technical characteristics, feature outcomes, and
        sanitised error categories. We do not collect recording content, transcripts, Director’s Vision text,
        filenames, paths, project names, raw errors, or serial numbers.
      </p>
      <p>
        Detailed service and opted-in usage records are deleted after 90 days. You can change your sharing choice or
        request access or deletion from the app’s Privacy &amp; data menu or by email.
      </p>
      <p>
        The Orvane service and its database are hosted for Velquist by its cloud provider; OpenAI processes the AI
        requests.
      </p>
      <button type="button" className="primary" onClick={onClose}>
        Done
      </button>
    </Modal>
  );
}
