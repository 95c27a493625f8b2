// What an export is called: its file name, the kind its record carries and the kind its
// usage events report.
import type { ExportFormat } from '../core';
import type { ExportKind } from '../model';
import { safeFileName } from '../project';

export const EDITING_APPS = ['premiere', 'final-cut', 'davinci-resolve'] as const;
export type EditingApp = (typeof EDITING_APPS)[number];

/** The export's time as a file-name part: 2026-01-31T09:05:07.123Z becomes 2026-01-31T09-05-07-123Z. */
export function exportStamp(isoTime: string): string {
  return isoTime.replace(/[:.]/g, '-');
}

function extensionOf(format: ExportFormat, app: EditingApp): string {
  switch (format) {
    case 'video':
      return 'mp4';
    case 'audio':
      return 'wav';
    case 'xml':
      return app === 'final-cut' ? 'fcpxml' : 'xml';
    case 'captions':
      return 'srt';
    case 'csv':
      return 'csv';
  }
}

/** The project name made safe, the stamp, the editing app for XML, then the extension. */
export function exportFileName(projectName: string, stamp: string, format: ExportFormat, app: EditingApp): string {
  const appPart = format === 'xml' ? `-${app}` : '';
  return `${safeFileName(projectName)}-${stamp}${appPart}.${extensionOf(format, app)}`;
}

/** The kind stored in the export's record. */
export function exportRecordKind(format: ExportFormat, app: EditingApp): ExportKind {
  switch (format) {
    case 'video':
    case 'audio':
      return format;
    case 'xml':
      return app === 'final-cut' ? 'fcpxml' : 'xml';
    case 'captions':
      return 'cut-order-srt';
    case 'csv':
      return 'marker-csv';
  }
}

export type FinishedExportKind = Exclude<ExportFormat, 'xml'> | `xml-${EditingApp}`;

/** The kind the finished and failed usage events report: XML names its editing app. */
export function finishedExportKind(format: ExportFormat, app: EditingApp): FinishedExportKind {
  return format === 'xml' ? `xml-${app}` : format;
}

/** The editing app that the preferred platform implies. */
export function editingAppFor(platform: string): EditingApp {
  if (platform === 'davinci-resolve' || platform === 'final-cut') return platform;
  return 'premiere';
}
