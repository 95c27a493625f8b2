// Hooks the Final Cut Pro code into the flows that call it by registration; main.tsx
// loads this once. A project made from an imported clip keeps only the transcript blocks
// spoken inside the clip.
import { registerClipTranscriptFilter } from '../transcription';
import { filterSrtToClip } from './clipTranscript';

registerClipTranscriptFilter((srtText, clip) => {
  const { rangeStart, rangeDuration } = clip;
  // A stored clip without its range cannot narrow anything: the transcript stays whole.
  if (typeof rangeStart !== 'number' || typeof rangeDuration !== 'number') return srtText;
  return filterSrtToClip(srtText, { rangeStart, rangeDuration });
});
