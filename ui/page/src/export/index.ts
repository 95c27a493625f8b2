// Exports of a story version: the export dialog and its run (renders by the native side,
// interchange, caption and marker files by the page), the progress panel, and the
// projects screen's entry. Screens open the dialog with the core's openExportDialog.
export { runExport, type ExportChoices } from './run';
export { openProjectExport, NOTHING_TO_EXPORT_TEXT } from './openProjectExport';
export { writeCutOrderSrt, stripSpeakerLabels } from './captions';
export { buildMarkerJson, writeMarkerCsv, csvField, type Marker, type MarkerDocument } from './markers';
export { exportFileName, exportStamp, EDITING_APPS, type EditingApp } from './names';
