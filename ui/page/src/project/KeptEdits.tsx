// What the page shows about edits it could not write: the question before the window closes
// without them, and the offer of the copy Orvane kept when the project opens next.
import { useEffect, useId } from 'react';
import { Modal, useAppState, usePage } from '../core';
import { answerCloseQuestion, closeQuestion } from './closeQuestion';
import { discardRescuedEdit, offerRescuedEdit, rescueOffer, rescueOfferText, restoreRescuedEdit } from './rescue';

/** Asks whether to close with an edit that could not be saved; neither the backdrop nor Escape answers it. */
export function CloseQuestion() {
  const context = usePage();
  const projectName = closeQuestion.use((state) => state.projectName);
  const headingId = useId();
  if (projectName === null) return null;
  const keepOpen = () => answerCloseQuestion(context, 'keep-open');
  return (
    <Modal className="close-question" labelledBy={headingId} onClose={keepOpen}>
      <h2 id={headingId}>Close without your latest changes?</h2>
      <p>{`Your latest changes to “${projectName}” could not be saved, so closing leaves them out of the project. Orvane keeps a copy and offers it when you open the project again.`}</p>
      <div className="modal-actions">
        <button type="button" className="primary" autoFocus onClick={keepOpen}>
          Keep open
        </button>
        <button type="button" onClick={() => answerCloseQuestion(context, 'close')}>
          Close
        </button>
      </div>
    </Modal>
  );
}

/** Looks for a kept copy whenever another project folder opens, and offers it. */
export function RescueOffer() {
  const context = usePage();
  const folder = useAppState((state) => state.project?.folder ?? null);
  const offer = rescueOffer.use((state) => state.offer);
  const headingId = useId();
  useEffect(() => {
    if (folder !== null) void offerRescuedEdit(context, folder);
  }, [context, folder]);
  if (!offer || offer.folder !== folder) return null;
  return (
    <Modal className="rescue-offer" labelledBy={headingId} onClose={() => undefined}>
      <h2 id={headingId}>Restore your unsaved changes?</h2>
      <p>{rescueOfferText(offer)}</p>
      <div className="modal-actions">
        <button type="button" onClick={() => void discardRescuedEdit(context, offer.folder)}>
          Discard
        </button>
        <button type="button" className="primary" onClick={() => void restoreRescuedEdit(context)}>
          Restore
        </button>
      </div>
    </Modal>
  );
}
