// What the page shows about edits it could not write: the question before the window closes
// or another project opens without them, and the offer of the copy Orvane kept when the
// project opens next.
import { useEffect, useId } from 'react';
import { Modal, useAppState, usePage } from '../core';
import { unsavedChangesText } from './replacing';
import { discardRescuedEdit, offerRescuedEdit, rescueOffer, rescueOfferText, restoreRescuedEdit } from './rescue';
import { rememberRecentProject } from './session';
import { answerUnsaved, changedOutside, copyName, saveUnsavedAsCopy, unsavedQuestion, type AskedQuestion } from './unsavedQuestion';

/** What became of the change, as the question says it: never a copy that was not written. */
export function keptText(asked: Pick<AskedQuestion, 'kept' | 'change'>): string {
  const { kept } = asked;
  if (kept.kind === 'saved-copy') return `Your changes are saved as a copy in “${kept.folder}”.`;
  if (kept.kind === 'kept') {
    const both = changedOutside(asked.change.failure) ? ' To have both versions, keep yours as a copy beside the project.' : '';
    return `Orvane kept a copy and offers it when you open the project again.${both}`;
  }
  return `Orvane could not keep a copy either: ${kept.reason} To keep your changes, save a copy of the project on another disk.`;
}

/** Asks whether to close, or to open another project, without a change that could not be saved. */
export function UnsavedQuestion() {
  const context = usePage();
  const asked = unsavedQuestion.use((state) => state.asked);
  const headingId = useId();
  if (asked === null) return null;
  const { ending, change } = asked;
  const stay = () => answerUnsaved(context, 'stay');
  const copyWhere = changedOutside(change.failure) ? 'beside' : asked.kept.kind === 'not-kept' ? 'elsewhere' : null;
  const saveCopy = async (where: 'beside' | 'elsewhere') => {
    const folder = await saveUnsavedAsCopy(context, where);
    if (folder) rememberRecentProject(context, { name: copyName(change.projectName), path: folder, openedAt: context.fresh.now() });
  };
  return (
    <Modal className="close-question" labelledBy={headingId} onClose={stay}>
      <h2 id={headingId}>{ending.kind === 'close' ? 'Close without your latest changes?' : `Open “${ending.opening}” without your latest changes?`}</h2>
      <p>{`${unsavedChangesText(change.projectName, change.failure)} ${keptText(asked)}`}</p>
      {asked.copyFailure === undefined ? null : <p className="close-question-problem">{`The copy could not be saved: ${asked.copyFailure}`}</p>}
      <div className="modal-actions">
        <button type="button" className="primary" autoFocus onClick={stay}>
          {ending.kind === 'close' ? 'Keep open' : 'Cancel'}
        </button>
        {copyWhere === 'beside' ? (
          <button type="button" onClick={() => void saveCopy('beside')}>
            Keep my version as a copy
          </button>
        ) : copyWhere === 'elsewhere' ? (
          <button type="button" onClick={() => void saveCopy('elsewhere')}>
            Save a copy elsewhere…
          </button>
        ) : null}
        <button type="button" onClick={() => answerUnsaved(context, 'go')}>
          {ending.kind === 'close' ? 'Close' : 'Open anyway'}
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
        <button type="button" onClick={() => void discardRescuedEdit(context)}>
          Discard
        </button>
        <button type="button" className="primary" onClick={() => void restoreRescuedEdit(context)}>
          Restore
        </button>
      </div>
    </Modal>
  );
}
