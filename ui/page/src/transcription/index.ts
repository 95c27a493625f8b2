// Transcription runs of projects and the page-wide speech model.
//   inspectMedia, transcribeLocalMedia, installSpeechModel, removeSpeechModel: the native commands
//   listenToTranscriptionProgress(shell, handler): every run's progress reports
//   runTranscription(context, inspection, document, folder, overrides?)
//   downloadModel(context, model?), refreshModelStatus, selectSpeechModel
//   parseTranscriptionFailure(error, base, occurredAt), failureSentence(failure)
//   isTranscribing / isDownloading / useTranscriptionState: the shared run and download state
//   TranscriptionStatusLine / useTranscriptionStatusLine: the line beside Get to work
//   ModelDownloadStatus: the always-mounted download banner (starts the listeners)
//   shownFailure / useShownFailure: the open project's failure, or its run that never finished
export { runTranscription, FAILURE_TOAST_LEAD, type TranscriptionOverrides } from './run';
export { downloadModel, refreshModelStatus, askModelStatus, selectSpeechModel, DEFAULT_SPEECH_MODEL, MODEL_READY_TEXT, SPEECH_MODEL_CHOICES } from './model';
export {
  parseTranscriptionFailure,
  failureSentence,
  NO_SPEECH_FAILURE,
  FAILURE_MARKER,
  FAILURE_CATEGORIES,
  type FailureBase,
  type FailureCategory,
} from './failure';
export { formatElapsed, transcriptionStatusLine, speechModelLabel, downloadProgressLine, downloadBarPercent } from './progressText';
export {
  transcriptionStore,
  useTranscriptionState,
  isTranscribing,
  isDownloading,
  setDownloading,
  type TranscriptionState,
  type CurrentTranscription,
} from './state';
export { startTranscriptionServices } from './services';
export { shownFailure, useFailureShown, useShownFailure, UNFINISHED_CATEGORY } from './unfinished';
export { registerClipTranscriptFilter, type ClipTranscriptFilter } from './clipFilter';
export {
  inspectMedia,
  installSpeechModel,
  removeSpeechModel,
  transcribeLocalMedia,
  listenToTranscriptionProgress,
  type TranscriptionRequest,
  type TranscriptionProgress,
} from './commands';
export { readInspection, readLocalTranscription, defaultAudioStream, audioStreamChoices, type MediaInspection, type AudioStream, type LocalTranscription } from './media';
export { ModelDownloadStatus, TranscriptionStatusLine, useTranscriptionStatusLine } from './ModelDownloadStatus';
