// Precise timing: a version's passages placed on the spoken words, with the alignment
// cache that keeps every aligned span of a recording.
//   applyPreciseTiming(context, version, document, cues) → { version, cache?, error? }
//   refineTiming(context, version): "Create version with refined timing"
//   withTimingCache(document, cache): the cache member a document takes after a timing
export {
  applyPreciseTiming,
  timingInputs,
  rangeKey,
  wordsAround,
  withTimingCache,
  NO_RECORDING_TEXT,
  ALIGNMENT_VERSION,
  PREPARING_AUDIO_STATUS,
  USING_SAVED_TIMING_STATUS,
  type AlignmentCache,
  type AlignmentResponse,
  type TimingInputs,
  type TimingOutcome,
} from './precise';
export { refineTiming, refinementKey, CHECK_TIMING_LEAD, IMPROVED_TIMING_SUFFIX, PREPARING_TIMING_STAGE } from './refine';
export { alignmentProgressLine, AlignmentProgressListener } from './progress';
