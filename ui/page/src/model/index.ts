// The transcript and story model: pure functions over cues, passages and versions.

export * from './types';
export * from './project';
// The project document's version, with every member it stores; the model's own `Plan`
// (./types) is the part of it that its functions read.
export type { Plan } from './project';
export { parseSrtTime, formatClockMs, formatSrtTime } from './timeText';
export { parseTimecode, formatTimecode } from './timecode';
export { parseSrtCues } from './srt';
export { frameAt, frameGridRate, roundHalfUp } from './numbers';
export { normalizeQuoteText, transcriptOfSpan, validateQuote, QUOTE_MESSAGES } from './quotes';
export {
  resolveCut,
  resolveCuts,
  mergeTouchingCuts,
  selectedSpeechSeconds,
  passageTitle,
  isCompleteVersion,
} from './passages';
export {
  quoteTokens,
  wordTokens,
  findBoundaryWord,
  applyWordAlignment,
  DEFAULT_ALIGNMENT_HANDLES,
  type WordToken,
  type BoundarySide,
} from './wordTiming';
export {
  snapSourceRanges,
  storyLength,
  exportSettingsFor,
  exportPassages,
  sourceRangesFor,
  DEFAULT_CUT_PADDING_SECONDS,
  DEFAULT_LEADING_HANDLE_SECONDS,
  DEFAULT_TRAILING_HANDLE_SECONDS,
  type ExportProjectDocument,
  type OpenProjectView,
} from './sourceRanges';
export { recordingFrames, wholeFrames, type RecordingLength } from './recordingFrames';
export { writeFcp7Xml, sourceFileUrl, escapeXml, SEQUENCE_NAME, type Fcp7Range, type Fcp7Settings } from './fcp7Xml';
