// Passage editing inside an expanded version: the passage list (drag reorder, timing
// fields, previews, removal) and the passage picker that adds cues as passages.
//   setPassageTime, movePassage, removePassage, addPickedPassages, openPicker
//   previewWindow, playPassage, playBoundary
export {
  setPassageTime,
  movePassage,
  removePassage,
  addPickedPassages,
  openPicker,
  closePicker,
  searchCues,
  fieldSeconds,
  type PassageSide,
} from './edits';
export { previewWindow, playPassage, playBoundary, playWindow, NO_RECORDING, CANNOT_PLAY, type PreviewWindow } from './preview';
export { dragPassage } from './drag';
export { PassagePicker } from './PassagePicker';
