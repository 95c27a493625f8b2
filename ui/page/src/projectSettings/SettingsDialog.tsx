// The open project's settings: transcription, timing and timeline. Every change goes into
// the open document at once and is saved once the user pauses; closing the dialog, by
// "Done", "×" or the backdrop, saves what is still pending.
import { useId } from 'react';
import { Modal, Options, useAppState, usePage, type PageContext } from '../core';
import { cutPaddingFromInput as secondsFromInput, interviewStore, useInterviewState } from '../interview';
import type { ProjectDocument } from '../model';
import { editProject, saveHandEditsNow, saveProjectInBackground } from '../project';
import { SPEECH_MODEL_CHOICES } from '../transcription';
import { secondsSetting, withFrameRate, withTimecodeOffset, type SecondsSetting } from './fields';
import { NumberField } from './NumberField';

const HANDLES: { key: SecondsSetting; label: string }[] = [
  { key: 'leadingHandleSeconds', label: 'Leading handle' },
  { key: 'trailingHandleSeconds', label: 'Trailing handle' },
];

function close(context: PageContext): void {
  saveHandEditsNow(context);
  context.store.update({ projectSettingsOpen: false });
}

function Fields({ document }: { document: ProjectDocument }) {
  const context = usePage();
  const advancedOpen = useInterviewState((state) => state.advancedOpen);
  const fieldId = useId();
  const update = (patch: Partial<ProjectDocument>) => editProject(context, patch);
  const settings = document.exportSettings;
  const linked = typeof document.transcription?.sourcePath === 'string' && document.transcription.sourcePath !== '';
  return (
    <>
      <label>
        Transcriber model
        <select value={document.transcriberModel || 'large-v3-turbo'} onChange={(event) => update({ transcriberModel: event.target.value })}>
          <Options choices={SPEECH_MODEL_CHOICES} />
        </select>
      </label>
      <label className="checkbox-row">
        <input
          type="checkbox"
          checked={document.preciseCuts}
          disabled={!linked}
          onChange={(event) => update({ preciseCuts: event.target.checked })}
        />
        Natural passage timing
      </label>
      <small className="field-note">{linked ? 'Checks spoken-word boundaries against the audio.' : 'Link a recording to enable.'}</small>
      <label>
        Frame rate
        <NumberField step={0.001} value={settings.fps} onValue={(text) => update({ exportSettings: withFrameRate(settings, text) })} />
      </label>
      <button
        type="button"
        className="advanced-toggle"
        aria-expanded={advancedOpen}
        onClick={() => interviewStore(context).update({ advancedOpen: !advancedOpen })}
      >
        {`Advanced settings ${advancedOpen ? '−' : '+'}`}
      </button>
      {advancedOpen ? (
        <div className="advanced-fields">
          <label>
            Timecode offset
            <input
              type="text"
              value={settings.timelineOffsetTimecode}
              onChange={(event) => update({ exportSettings: withTimecodeOffset(settings, event.target.value) })}
            />
          </label>
          <label>
            Cut padding
            <NumberField
              min={0}
              step={0.1}
              value={secondsSetting(document, 'cutPaddingSeconds')}
              onValue={(text) => update({ cutPaddingSeconds: secondsFromInput(text) })}
            />
          </label>
          {HANDLES.map((handle) => (
            <div key={handle.key} className="seconds-field">
              <label htmlFor={`${fieldId}-${handle.key}`}>{handle.label}</label>
              <span>
                <NumberField
                  id={`${fieldId}-${handle.key}`}
                  min={0}
                  step={0.01}
                  value={secondsSetting(document, handle.key)}
                  onValue={(text) => update({ [handle.key]: secondsFromInput(text) })}
                />
                {' seconds'}
              </span>
            </div>
          ))}
        </div>
      ) : null}
    </>
  );
}

/** The project settings dialog; shown only while a document is open. */
export function SettingsDialog() {
  const context = usePage();
  const document = useAppState((state) => state.project?.document ?? null);
  const headingId = useId();
  if (!document) return null;
  return (
    <Modal className="project-settings" labelledBy={headingId} closeLabel="Close" onClose={() => close(context)} backdropCloses="click">
      <h2 id={headingId}>Project settings</h2>
      <Fields document={document} />
      <div className="modal-actions">
        <button
          type="button"
          className="primary"
          onClick={() => {
            saveProjectInBackground(context);
            close(context);
          }}
        >
          Done
        </button>
      </div>
    </Modal>
  );
}
