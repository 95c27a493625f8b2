// The passage picker: transcript cues to add to a version as new passages.
import { useLayoutEffect, useMemo, useRef } from 'react';
import { Modal, useAppState, usePage } from '../core';
import { formatClockMs } from '../model';
import { useProjectView } from '../review';
import { addPickedPassages, closePicker, searchCues, togglePickedCue } from './edits';
import { passagesState } from './state';

function addLabel(count: number): string {
  return `Add ${count} passage${count === 1 ? '' : 's'}`;
}

function Picker({ versionId }: { versionId: string }) {
  const context = usePage();
  const projectId = useAppState((state) => state.project?.document.id ?? '');
  const cues = useProjectView()?.cues ?? [];
  const search = passagesState.use((state) => state.search);
  const picked = passagesState.use((state) => state.pickedCueIds);
  const shown = useMemo(() => searchCues(cues, search), [cues, search]);
  const list = useRef<HTMLDivElement>(null);
  const state = passagesState.of(context);

  // The list opens where it was last left in this project.
  useLayoutEffect(() => {
    if (list.current) list.current.scrollTop = state.get().scrollTopByProject[projectId] ?? 0;
  }, [state, projectId]);

  return (
    <Modal className="passage-picker" labelledBy="passage-picker-title" closeLabel="Close" backdropCloses="click" onClose={() => closePicker(context)}>
      <h2 id="passage-picker-title">Add passages</h2>
      <input
        type="search"
        aria-label="Search transcript"
        placeholder="Search transcript"
        autoFocus
        value={search}
        onChange={(event) => state.update({ search: event.target.value })}
      />
      <div
        className="picker-cues"
        ref={list}
        onScroll={(event) => {
          const scrollTop = event.currentTarget.scrollTop;
          state.update({ scrollTopByProject: { ...state.get().scrollTopByProject, [projectId]: scrollTop } });
        }}
      >
        {shown.map((cue) => {
          const chosen = picked.includes(cue.id);
          return (
            <button
              type="button"
              key={cue.id}
              className={chosen ? 'picker-cue chosen' : 'picker-cue'}
              aria-pressed={chosen}
              onClick={() => togglePickedCue(context, cue.id)}
            >
              <span className="picker-check">{chosen ? '✓' : ''}</span>
              <span className="picker-time">{formatClockMs(cue.start)}</span>
              <span className="picker-text">{cue.text}</span>
            </button>
          );
        })}
      </div>
      <div className="picker-actions">
        <button type="button" className="quiet" onClick={() => closePicker(context)}>
          Cancel
        </button>
        <button type="button" className="primary" disabled={picked.length === 0} onClick={() => addPickedPassages(context, versionId, cues)}>
          {addLabel(picked.length)}
        </button>
      </div>
    </Modal>
  );
}

export function PassagePicker() {
  const versionId = passagesState.use((state) => state.pickerVersionId);
  return versionId === null ? null : <Picker versionId={versionId} />;
}
