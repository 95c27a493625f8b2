// Final Cut Pro XML 1.10: reading one dropped or chosen clip, narrowing a transcript to
// it, and writing a story version in the drag-card and library forms.
//   parseFcpxmlClip(text) → FinalCutOrigin, or throws the refusal for the user
//   filterSrtToClip(srtText, origin) → the blocks inside the clip's range
//   writeFcpxml(ranges, settings, projectName, origin?, dragCard?) → FCPXML text, or throws
//   formatFcpTime / parseFcpTime / frameDurationForRate / escapeFcpXml: the time values and text
//   importFinalCutClip / locateFinalCutRecording: a clip into the new-interview dialog, and
//   pointing a clip to its recording again
//   pushFinalCutCards(context): one card update for the transfer view at the next frame
// Loading ./register (main.tsx does) hooks the transcript narrowing into transcription runs;
// ./mount puts the drag cards, the source bar and the event listeners on the page.
export { parseFcpxmlClip } from './readClip';
export { filterSrtToClip } from './clipTranscript';
export { writeFcpxml, type FcpxmlRange, type FcpxmlSettings } from './writeFcpxml';
export { formatFcpTime, parseFcpTime, frameDurationForRate } from './time';
export { escapeFcpXml } from './xmlText';
export { projectClip, type FinalCutOrigin } from './origin';
export { importFinalCutClip, locateFinalCutRecording } from './clipImport';
export { pushFinalCutCards } from './cards';
