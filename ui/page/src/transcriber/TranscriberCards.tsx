// The Transcriber entries at the head of the projects screen's grid. A click selects an
// entry (or clears its selection); a press anywhere outside every entry clears it; a
// selected finished entry offers its transcript as an SRT file.
import { useEffect } from 'react';
import { usePage } from '../core';
import { selectEntry, transcriberEntries, type TranscriberEntry } from './entries';
import { exportTranscriberSrt } from './exportSrt';

const CARD_CLASS = 'transcriber-project';

export function entryLine(entry: TranscriberEntry): string {
  return entry.status === 'ready' ? 'Transcription ready' : `${entry.stage} · ${entry.percent}%`;
}

function EntryCard({ entry, selected }: { entry: TranscriberEntry; selected: boolean }) {
  const context = usePage();
  return (
    <div
      className={`project-pill ${CARD_CLASS}${selected ? ' open' : ''}`}
      data-testid="transcriber-entry"
      onClick={() => selectEntry(context, selected ? null : entry.id)}
    >
      <button type="button" className="transcriber-project-select" aria-pressed={selected}>
        <strong>{entry.name}</strong>
        <small>{entryLine(entry)}</small>
      </button>
      {selected && entry.status === 'ready' ? (
        <button
          type="button"
          onClick={(event) => {
            event.stopPropagation();
            void exportTranscriberSrt(context, entry);
          }}
        >
          Export SRT
        </button>
      ) : null}
    </div>
  );
}

export function TranscriberCards() {
  const context = usePage();
  const entries = transcriberEntries.use((state) => state.entries);
  const selectedId = transcriberEntries.use((state) => state.selectedId);

  useEffect(() => {
    if (selectedId === null) return undefined;
    const onPress = (event: PointerEvent) => {
      if (event.target instanceof Element && event.target.closest(`.${CARD_CLASS}`)) return;
      selectEntry(context, null);
    };
    document.addEventListener('pointerdown', onPress);
    return () => document.removeEventListener('pointerdown', onPress);
  }, [context, selectedId]);

  return (
    <>
      {entries.map((entry) => (
        <EntryCard key={entry.id} entry={entry} selected={entry.id === selectedId} />
      ))}
    </>
  );
}
