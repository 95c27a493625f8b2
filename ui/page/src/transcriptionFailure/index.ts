// The panel that a failed transcription leaves on the open project's Vision screen, and
// its ways out.
//   TranscriptionFailurePanel: fills the Vision screen's place for it (./mount.tsx), which
//                              the screen shows while the document holds a `transcriptionFailure`
//   retryTranscription(context, stream?), redownloadModel, exportFailureDiagnostics,
//   chooseAnotherRecording, inspectAudioTracks
export {
  retryTranscription,
  redownloadModel,
  exportFailureDiagnostics,
  chooseAnotherRecording,
  inspectAudioTracks,
  DIAGNOSTICS_SAVED_TEXT,
} from './actions';
export { failureHint } from './hints';
