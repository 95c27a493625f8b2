import { useEffect, useId, useRef, type ReactNode } from 'react';
import { Modal, Options, useAppState, usePage, useShellEvent, type PageContext, type SpeechModelId } from '../core';
import { formatClockMs } from '../model';
import { listenToDrops } from '../shell';
import { audioStreamChoices, downloadModel, selectSpeechModel, SPEECH_MODEL_CHOICES, useTranscriptionState } from '../transcription';
import { chooseInterviewFile, createInterview, dropIntoDialog } from './actions';
import { interviewEditorBridge } from './editorBridge';
import { PREMIERE_TICKS_PER_SECOND } from './records';
import {
  canCreateInterview,
  cutPaddingFromInput,
  detectedFrameRateText,
  FRAME_RATE_CHOICES,
  isBlank,
  lastPathComponent,
  offersModelDownload,
} from './rules';
import { interviewStore, useInterviewState, type NewInterviewState } from './state';
import './interview.css';

const LANGUAGES = [
  { value: 'auto', label: 'Automatic' },
  { value: 'en', label: 'English' },
  { value: 'nl', label: 'Dutch' },
  { value: 'de', label: 'German' },
  { value: 'fr', label: 'French' },
  { value: 'es', label: 'Spanish' },
];

function close(context: PageContext): void {
  interviewStore(context).update({ open: false });
}

function update(context: PageContext, patch: Partial<NewInterviewState>): void {
  interviewStore(context).update(patch);
}

function NameStep({ headingId }: { headingId: string }) {
  const context = usePage();
  const name = useInterviewState((state) => state.name);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const next = () => {
    if (!isBlank(interviewStore(context).get().name)) update(context, { step: 2 });
  };
  return (
    <>
      <h2 id={headingId}>Name this project</h2>
      <input
        ref={input}
        type="text"
        aria-label="Project name"
        data-testid="interview-name"
        placeholder="Interview title"
        value={name}
        onChange={(event) => update(context, { name: event.target.value })}
        onKeyDown={(event) => {
          if (event.key === 'Enter') next();
        }}
      />
      <div className="modal-actions">
        <button type="button" onClick={() => close(context)}>
          Cancel
        </button>
        <button type="button" className="primary" disabled={isBlank(name)} onClick={next}>
          Next
        </button>
      </div>
    </>
  );
}

function OriginCards() {
  const context = usePage();
  const premiere = useInterviewState((state) => state.premiereRequest);
  const resolve = useInterviewState((state) => state.resolveRequest);
  const clip = useInterviewState((state) => state.finalCutClip);
  const sourcePath = useInterviewState((state) => state.sourcePath);
  const cards: ReactNode[] = [];
  if (premiere) {
    const ticks = Number(premiere.source.durationTicks);
    cards.push(
      <div key="premiere" className="origin-card" data-testid="origin-premiere">
        <span className="origin-mark" aria-hidden="true">
          Pr
        </span>
        <span>From Premiere</span>
        <strong>{String(premiere.source.projectName ?? '')}</strong>
        {ticks > 0 ? <small>{formatClockMs(ticks / PREMIERE_TICKS_PER_SECOND)}</small> : null}
      </div>,
    );
  }
  if (resolve) {
    cards.push(
      <div key="resolve" className="premiere-source-card" data-testid="origin-resolve">
        <span className="premiere-source-mark" aria-hidden="true">
          DR
        </span>
        <span>
          <strong>From DaVinci Resolve</strong>
          <small>{String(resolve.source.projectName ?? '')}</small>
        </span>
      </div>,
    );
  }
  if (clip) {
    cards.push(
      <div key="final-cut" className="origin-card" data-testid="origin-final-cut">
        <span>{`From Final Cut Pro · ${formatClockMs(clip.rangeDuration)}`}</span>
        {sourcePath !== null ? (
          <video
            className="origin-preview"
            muted
            preload="metadata"
            src={context.shell.localFileAddress(sourcePath)}
            onLoadedMetadata={(event) => {
              event.currentTarget.currentTime = clip.rangeStart;
            }}
          />
        ) : null}
        <button type="button" onClick={() => void interviewEditorBridge()?.locateFinalCutRecording(context)}>
          Locate recording
        </button>
      </div>,
    );
  }
  return <>{cards}</>;
}

function SourceButton() {
  const context = usePage();
  const sourcePath = useInterviewState((state) => state.sourcePath);
  const inspection = useInterviewState((state) => state.inspection);
  const platform = useAppState((state) => state.platformPreference.platform);
  let bold: string;
  let small: string;
  if (sourcePath !== null) {
    bold = inspection ? inspection.name : lastPathComponent(sourcePath);
    small = 'Choose another file';
  } else if (platform === 'final-cut') {
    bold = 'Drag a clip from Final Cut Pro';
    small = 'or choose a recording';
  } else {
    bold = 'Choose a recording or transcript';
    small = 'Original media stays on your computer';
  }
  return (
    <button
      type="button"
      className="drop-field fcp-drop"
      data-testid="interview-source"
      onClick={() => void chooseInterviewFile(context)}
    >
      <strong>{bold}</strong>
      <small>{small}</small>
    </button>
  );
}

function SourceStep({ headingId }: { headingId: string }) {
  const context = usePage();
  const state = useInterviewState((current) => current);
  const selectedModel = useAppState((current) => current.selectedModel);
  const modelInstalled = useAppState((current) => current.modelStatus?.modelInstalled === true);
  const downloading = useTranscriptionState((current) => current.downloading);
  const { inspection } = state;
  const createEnabled = canCreateInterview({
    name: state.name,
    sourcePath: state.sourcePath,
    inspection,
    sample: state.sample,
    modelInstalled,
    downloading,
    creating: state.creating,
  });
  const detected = inspection?.frameRateDetected === true && inspection.sourceMedia !== null ? inspection.sourceMedia : null;

  return (
    <>
      <button type="button" className="back-button" onClick={() => update(context, { step: 1 })}>
        ← Back
      </button>
      <h2 id={headingId}>Add your interview</h2>
      <label>
        Interview name
        <input type="text" value={state.name} onChange={(event) => update(context, { name: event.target.value })} />
      </label>
      <OriginCards />
      <SourceButton />
      <label>
        Language
        <select
          value={state.language}
          disabled={inspection === null}
          onChange={(event) => update(context, { language: event.target.value })}
        >
          <Options choices={LANGUAGES} />
        </select>
      </label>
      <label>
        Transcriber model
        <select
          value={selectedModel}
          onChange={(event) => selectSpeechModel(context, event.target.value as SpeechModelId)}
        >
          <Options choices={SPEECH_MODEL_CHOICES} />
        </select>
      </label>
      {inspection !== null && inspection.audioStreams.length > 1 ? (
        <label>
          Audio track
          <select
            value={state.audioStream ?? ''}
            onChange={(event) => update(context, { audioStream: Number(event.target.value) })}
          >
            <Options choices={audioStreamChoices(inspection.audioStreams)} />
          </select>
        </label>
      ) : null}
      <label>
        {'Frame rate '}
        {detected ? (
          <input type="text" readOnly value={detectedFrameRateText(detected.fps)} />
        ) : (
          <select value={state.frameRate} onChange={(event) => update(context, { frameRate: Number(event.target.value) })}>
            {FRAME_RATE_CHOICES.map((rate) => (
              <option key={rate} value={rate}>
                {`${rate} fps`}
              </option>
            ))}
          </select>
        )}
      </label>
      <label className="checkbox-row">
        <input
          type="checkbox"
          checked={state.preciseCuts}
          disabled={inspection === null}
          onChange={(event) => update(context, { preciseCuts: event.target.checked })}
        />
        More precise cuts
      </label>
      <small className="field-note">
        {inspection !== null ? 'Checks word boundaries against the audio. Takes longer.' : 'Link a recording to enable.'}
      </small>
      {offersModelDownload(inspection, state.sample, modelInstalled) ? (
        <button
          type="button"
          data-testid="download-model"
          disabled={downloading}
          onClick={() => void downloadModel(context, selectedModel)}
        >
          {downloading ? 'Downloading transcriber model…' : 'Download transcriber model'}
        </button>
      ) : null}
      <button
        type="button"
        className="advanced-toggle"
        aria-expanded={state.advancedOpen}
        onClick={() => update(context, { advancedOpen: !state.advancedOpen })}
      >
        {`Advanced settings ${state.advancedOpen ? '−' : '+'}`}
      </button>
      {state.advancedOpen ? (
        <div className="advanced-fields">
          <label>
            Timecode offset
            <input
              type="text"
              value={state.timecodeOffset}
              onChange={(event) => update(context, { timecodeOffset: event.target.value })}
            />
          </label>
          <label>
            Cut padding
            <input
              type="number"
              min={0}
              step={0.1}
              value={state.cutPadding}
              onChange={(event) => update(context, { cutPadding: cutPaddingFromInput(event.target.value) })}
            />
            {' seconds'}
          </label>
        </div>
      ) : null}
      <div className="modal-actions">
        <button type="button" onClick={() => close(context)}>
          Cancel
        </button>
        <button
          type="button"
          className="primary"
          data-testid="create-interview"
          disabled={!createEnabled}
          onClick={() => void createInterview(context)}
        >
          Create interview
        </button>
      </div>
    </>
  );
}

/** The two-step new-interview dialog; files dropped on step 2 (inside the shell) are taken in. */
export function NewInterviewDialog() {
  const context = usePage();
  const open = useInterviewState((state) => state.open);
  const step = useInterviewState((state) => state.step);
  const headingId = useId();
  useShellEvent(listenToDrops, (paths) => dropIntoDialog(context, paths), open && step === 2);
  if (!open) return null;
  return (
    <Modal
      className="new-interview"
      labelledBy={headingId}
      onClose={() => close(context)}
      backdropCloses="click"
      dialogData={{ 'data-step': String(step) }}
      backdropData={{ 'data-testid': 'new-interview-backdrop' }}
    >
      {step === 1 ? <NameStep key="name" headingId={headingId} /> : <SourceStep key="source" headingId={headingId} />}
    </Modal>
  );
}
