// Shown on the Vision screen in place of the brief editor while the open project holds a
// failed transcription: what went wrong, a hint for its kind, and the ways out.
import { Options, useAppState, usePage } from '../core';
import { audioStreamChoices, failureSentence, UNFINISHED_CATEGORY, useShownFailure, useTranscriptionState } from '../transcription';
import {
  chooseAnotherRecording,
  exportFailureDiagnostics,
  inspectAudioTracks,
  redownloadModel,
  retryTranscription,
  trackInspection,
} from './actions';
import { failureHint } from './hints';
import { recoveryState } from './state';
import './transcriptionFailure.css';

function MainAction({ category }: { category: string }) {
  const context = usePage();
  const transcribing = useTranscriptionState((state) => state.transcribing);
  const downloading = useTranscriptionState((state) => state.downloading);
  const retrying = recoveryState.use((state) => state.retrying);
  if (category === 'model') {
    return (
      <button type="button" className="primary" disabled={downloading || transcribing} onClick={() => void redownloadModel(context)}>
        {downloading ? 'Downloading transcriber model…' : 'Re-download transcriber model'}
      </button>
    );
  }
  return (
    <button type="button" className="primary" disabled={transcribing || retrying} onClick={() => void retryTranscription(context)}>
      {transcribing ? 'Transcribing…' : 'Try again'}
    </button>
  );
}

function TrackChoice({ audioStream }: { audioStream: number }) {
  const context = usePage();
  const document = useAppState((state) => state.project?.document);
  const failureInspection = useTranscriptionState((state) => state.failureInspection);
  const transcribing = useTranscriptionState((state) => state.transcribing);
  const retrying = recoveryState.use((state) => state.retrying);
  const inspection = document ? trackInspection(document, failureInspection) : null;
  if (!inspection) {
    return (
      <button type="button" onClick={() => void inspectAudioTracks(context)}>
        Choose another audio track
      </button>
    );
  }
  return (
    <label className="recovery-track">
      Audio track
      <select
        value={audioStream}
        disabled={transcribing || retrying}
        onChange={(event) => void retryTranscription(context, Number(event.target.value))}
      >
        <Options choices={audioStreamChoices(inspection.audioStreams)} />
      </select>
    </label>
  );
}

export function TranscriptionFailurePanel() {
  const context = usePage();
  const failure = useShownFailure();
  const recordingShown = useAppState((state) => Boolean(state.project?.document.sourceMedia?.path));
  if (!failure) return null;
  return (
    <section className="transcription-attention" role="alert">
      <small>Transcription needs attention</small>
      <h2>{failureSentence(failure)}</h2>
      <p>{failureHint(failure.category)}</p>
      <div className="transcription-recovery-actions">
        <MainAction category={failure.category} />
        {recordingShown ? (
          <button type="button" onClick={() => void chooseAnotherRecording(context)}>
            Choose another recording
          </button>
        ) : null}
        {failure.audioStreamCount > 1 ? <TrackChoice audioStream={failure.audioStream} /> : null}
        {failure.category === UNFINISHED_CATEGORY ? null : (
          <button type="button" onClick={() => void exportFailureDiagnostics(context)}>
            Export diagnostics
          </button>
        )}
      </div>
    </section>
  );
}
