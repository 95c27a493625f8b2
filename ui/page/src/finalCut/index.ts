// Final Cut Pro XML 1.10: reading one dropped or chosen clip, narrowing a transcript to
// it, and writing a story version in the drag-card and library forms.
//   parseFcpxmlClip(text) → FinalCutOrigin, or throws the refusal for the user
//   filterSrtToClip(srtText, origin) → the blocks inside the clip's range
//   writeFcpxml(ranges, settings, projectName, origin?, dragCard?) → FCPXML text, or throws
//   formatFcpTime / parseFcpTime / frameDurationForRate / escapeFcpXml: the time values and text
// Loading ./register (main.tsx does) hooks the transcript narrowing into transcription runs.
export { parseFcpxmlClip } from './readClip';
export { filterSrtToClip } from './clipTranscript';
export { writeFcpxml, type FcpxmlRange, type FcpxmlSettings } from './writeFcpxml';
export { formatFcpTime, parseFcpTime, frameDurationForRate } from './time';
export { escapeFcpXml } from './xmlText';
export type { FinalCutOrigin } from './origin';
