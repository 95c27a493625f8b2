// The Transcriber tool: one file into a SubRip transcript without a project, its entries
// kept in page storage and listed first on the projects screen, each exportable as .srt.
//   readTranscriberEntries(storage), updateTranscriberEntries(context, change)
//   transcribeInTool(context, tool), exportTranscriberSrt(context, entry)
export {
  readTranscriberEntries,
  updateTranscriberEntries,
  transcriberEntries,
  TRANSCRIBER_ENTRIES_KEY,
  STORAGE_FULL_TEXT,
  type TranscriberEntry,
} from './entries';
export { transcribeInTool, newToolState, type ToolState } from './tool';
export { exportTranscriberSrt, SRT_EXPORTED_TEXT } from './exportSrt';
export { TranscriberCards } from './TranscriberCards';
