// The passages of an expanded version: each a folded line with its drag handle, number,
// title and marks; opened, its quote, source timecodes, timing controls and removal.
import { useState } from 'react';
import { usePage } from '../core';
import { formatTimecode, passageTitle, type ProjectDocument, type ResolvedCut } from '../model';
import type { PassageListProps } from '../review';
import { PASSAGE_ID_ATTRIBUTE, dragPassage } from './drag';
import { holdPassageTimeDraft, openPicker, removePassage, setPassageTime } from './edits';
import { playBoundary, playPassage } from './preview';
import { passagesState } from './state';
import { TimingField } from './TimingField';
import './passages.css';

/** "Source" and the passage's span as timecodes of the Final Cut Pro clip, counted from its asset start. */
function sourceLine(document: ProjectDocument, passage: ResolvedCut): string | null {
  const origin = document.finalCutOrigin;
  if (!origin) return null;
  const assetStart = typeof origin.assetStart === 'number' ? origin.assetStart : 0;
  const fps = document.exportSettings.fps;
  return `Source ${formatTimecode(assetStart + passage.start, fps)} – ${formatTimecode(assetStart + passage.end, fps)}`;
}

function AdjustTiming({ versionId, passage, document }: { versionId: string; passage: ResolvedCut; document: ProjectDocument }) {
  const context = usePage();
  const [open, setOpen] = useState(false);
  return (
    <div className="adjust-timing">
      <button type="button" className="quiet" aria-expanded={open} onClick={() => setOpen(!open)}>
        Adjust timing
      </button>
      {open ? (
        <div className="adjust-timing-body">
          <p>Adjust this passage’s start and end in source seconds. Changes save automatically.</p>
          <div className="preview-buttons">
            <button type="button" onClick={() => playBoundary(context, passage, 'start')}>
              Play start
            </button>
            <button type="button" onClick={() => playBoundary(context, passage, 'end')}>
              Play end
            </button>
            <button type="button" onClick={() => playPassage(context, passage)}>
              Play passage
            </button>
          </div>
          <div className="timing-fields">
            <TimingField
              label="Start (seconds)"
              seconds={passage.start}
              onCommit={(seconds) => setPassageTime(context, versionId, passage.id, 'start', seconds)}
              onDraft={(seconds) => holdPassageTimeDraft(context, versionId, passage.id, 'start', seconds)}
            />
            <TimingField
              label="End (seconds)"
              seconds={passage.end}
              onCommit={(seconds) => setPassageTime(context, versionId, passage.id, 'end', seconds)}
              onDraft={(seconds) => holdPassageTimeDraft(context, versionId, passage.id, 'end', seconds)}
            />
          </div>
          {document.premiereSource ? (
            <p className="field-note">If this version was already sent, send it again to include timing changes in Premiere.</p>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

interface PassageItemProps {
  versionId: string;
  passage: ResolvedCut;
  number: number;
  document: ProjectDocument;
}

function PassageItem({ versionId, passage, number, document }: PassageItemProps) {
  const context = usePage();
  const [open, setOpen] = useState(false);
  const dragging = passagesState.use((state) => state.dragged === passage.id);
  const dropTarget = passagesState.use((state) => state.dropTarget === passage.id && state.dragged !== passage.id);
  const warning = passage.validation.status === 'warning';
  const classes = ['passage', warning ? 'passage-warning' : '', dragging ? 'passage-dragging' : '', dropTarget ? 'passage-drop-target' : '']
    .filter(Boolean)
    .join(' ');
  const source = open ? sourceLine(document, passage) : null;
  return (
    <li className={classes} {...{ [PASSAGE_ID_ATTRIBUTE]: passage.id }}>
      <div className="passage-line">
        <button
          type="button"
          className="passage-handle"
          aria-label={`Move passage ${number}`}
          onPointerDown={(event) => dragPassage(context, event, versionId, passage.id)}
        >
          ⠿
        </button>
        <button type="button" className="passage-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
          {`${number}. ${passageTitle(passage.quote)}`}
          {passage.alignment === 'check' ? ' · Check cut' : ''}
        </button>
        {warning ? (
          <span className="passage-warning-mark" data-testid="passage-warning">
            ⚠ {passage.validation.message}
          </span>
        ) : null}
      </div>
      {open ? (
        <div className="passage-body">
          <p className="passage-quote">{passage.quote}</p>
          {source ? <p className="passage-source">{source}</p> : null}
          <AdjustTiming versionId={versionId} passage={passage} document={document} />
          <button type="button" className="quiet" onClick={() => removePassage(context, versionId, passage.id)}>
            Remove passage
          </button>
        </div>
      ) : null}
    </li>
  );
}

export function PassageList({ version, passages, document }: PassageListProps) {
  const context = usePage();
  return (
    <div className="passages">
      <ol className="passage-list">
        {passages.map((passage, index) => (
          <PassageItem key={passage.id} versionId={version.id} passage={passage} number={index + 1} document={document} />
        ))}
      </ol>
      <button type="button" className="quiet add-passage" onClick={() => openPicker(context, version.id)}>
        Add passage
      </button>
    </div>
  );
}
