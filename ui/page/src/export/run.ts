// The export run: one complete version of the open project into a rendered video or
// audio file (by the native side) or an interchange, caption or marker file (written by
// the page), recorded in the document of the project it was exported from, whether or not
// that project is still the open one.
import { beginWork, closeExportDialog, showToast, toastError, type ExportFormat, type PageContext } from '../core';
import { projectClip, writeFcpxml } from '../finalCut';
import {
  exportPassages,
  exportSettingsFor,
  parseSrtCues,
  frameAt,
  frameGridRate,
  sourceRangesFor,
  writeFcp7Xml,
  type ExportRecord,
  type OpenProject,
  type OpenProjectView,
  type Plan,
  type SourceRange,
} from '../model';
import { projectCommands, saveWorkIntoProject, type WorkOwner } from '../project';
import { recordUsage } from '../service';
import { writeCutOrderSrt } from './captions';
import { renderAudio, renderVideo } from './commands';
import { writeMarkerCsv } from './markers';
import { exportFileName, exportRecordKind, exportStamp, finishedExportKind, type EditingApp } from './names';
import { exportRun } from './state';

export const WARNING_PASSAGES_TEXT = 'Fix the marked passages before exporting.';
export const NO_RANGES_TEXT = 'This version has no usable source ranges to export.';
export const NO_VIDEO_SOURCE_TEXT = 'Choose a source video before exporting a finished video.';
export const NO_AUDIO_SOURCE_TEXT = 'Choose a source recording before exporting audio.';
export const EXPORT_READY_TEXT = 'Export ready.';
// Said when there is neither a typed or picked location nor a project folder to hold the exports folder.
const NO_EXPORT_FOLDER_TEXT = 'The selected export folder is not an Orvane project.';

/** What the run exports, taken from the dialog when it starts. */
export interface ExportChoices {
  versionId: string;
  format: ExportFormat;
  editingApp: EditingApp;
  /** Empty for the project's exports folder. */
  location: string;
  openAfterExport: boolean;
}

/** The open project as the range functions read it. */
export function projectView(project: OpenProject): OpenProjectView {
  return { document: project.document, cues: parseSrtCues(project.srtText) };
}

function frameRate(fps: number): number {
  return Number.isFinite(fps) && fps > 0 ? fps : 25;
}

interface Written {
  filename: string;
  path: string;
}

async function writeExport(
  context: PageContext,
  project: OpenProject,
  version: Plan,
  choices: ExportChoices,
  destination: string,
  stamp: string,
): Promise<Written> {
  const { document } = project;
  const view = projectView(project);
  const settings = exportSettingsFor(version, view)!;
  const ranges: SourceRange[] = sourceRangesFor(version, view);
  if (ranges.length === 0) throw new Error(NO_RANGES_TEXT);

  const { format, editingApp } = choices;
  const filename = exportFileName(document.name, stamp, format, editingApp);
  const recording = document.sourceMediaPath;
  const audioStream = document.transcription ? { audioStream: document.transcription.audioStream } : {};

  if (format === 'video' || format === 'audio') {
    if (!recording) throw new Error(format === 'video' ? NO_VIDEO_SOURCE_TEXT : NO_AUDIO_SOURCE_TEXT);
    const outputPath = `${destination}/${filename}`;
    if (format === 'audio') {
      const audioRanges = ranges.map((range) => ({ start: range.sourceStart, end: range.sourceEnd }));
      return { filename, path: await renderAudio(context.shell, { sourcePath: recording, ranges: audioRanges, outputPath, ...audioStream }) };
    }
    // Frames are counted on the grid the ranges were snapped to: the version's rate, else the project's.
    const rate = frameRate(settings.fps);
    const grid = frameGridRate(rate);
    const videoRanges = ranges.map((range) => ({
      start: range.sourceStart,
      end: range.sourceEnd,
      startFrame: frameAt(range.sourceStart, grid),
      endFrame: frameAt(range.sourceEnd, grid),
    }));
    const path = await renderVideo(context.shell, { sourcePath: recording, ranges: videoRanges, outputPath, ...audioStream, fps: rate });
    return { filename, path };
  }

  const duration = document.sourceMedia?.durationSeconds;
  const writerSettings = {
    ...settings,
    sourceDuration: typeof duration === 'number' ? String(duration) : settings.sourceDuration,
    paddingFrames: 0,
  };
  let content: string;
  if (format === 'xml' && editingApp === 'final-cut') {
    const origin = projectClip(document.finalCutOrigin) ?? undefined;
    content = writeFcpxml(ranges, writerSettings, `${document.name} — ${String(version.title)}`, origin);
  } else if (format === 'xml') {
    content = writeFcp7Xml(ranges, writerSettings);
  } else if (format === 'captions') {
    content = writeCutOrderSrt(ranges, view.cues);
  } else {
    content = writeMarkerCsv(exportPassages(version, view), version, writerSettings);
  }

  if (choices.location === '') {
    if (!project.folder) throw new Error(NO_EXPORT_FOLDER_TEXT);
    return { filename, path: await projectCommands(context.shell).writeProjectExport(project.folder, filename, content) };
  }
  const path = `${destination}/${filename}`;
  await context.shell.writeTextFile(path, content);
  return { filename, path };
}

/**
 * Adds the record to the project it was exported from and saves it there: into the open
 * document while that project is open (a failed save keeps it pending), else into its folder.
 */
function recordExport(context: PageContext, exported: WorkOwner, record: ExportRecord): void {
  void saveWorkIntoProject(context, exported, (document) => ({ ...document, exports: [...document.exports, record] }));
}

/** Exports the version as the dialog's choices say; every outcome ends in the toast. */
export async function runExport(context: PageContext, choices: ExportChoices): Promise<void> {
  const project = context.store.get().project;
  const version = project?.document.plans.find((plan) => plan.id === choices.versionId);
  if (!project || !version) return;

  const passages = exportPassages(version, projectView(project));
  if (passages.some((passage) => passage.validation.status === 'warning')) {
    showToast(context, WARNING_PASSAGES_TEXT);
    return;
  }

  const { format, editingApp } = choices;
  const destination = choices.location !== '' ? choices.location : `${project.folder ?? ''}/exports`;
  const progress = exportRun.of(context);
  progress.update({
    percent: 0,
    stageLabel: format === 'audio' ? 'Preparing audio…' : 'Preparing export…',
    minimised: false,
    exporting: true,
  });
  closeExportDialog(context);
  const endWork = beginWork(context, 'export');
  const passageCount = version.cuts.length;
  recordUsage('export_started', { exportKind: format, passageCount });
  const started = Date.now();
  const exportKind = finishedExportKind(format, editingApp);

  try {
    if (choices.location === '' && (format === 'video' || format === 'audio') && !project.folder) {
      throw new Error(NO_EXPORT_FOLDER_TEXT);
    }
    const stamp = exportStamp(context.fresh.now());
    const written = await writeExport(context, project, version, choices, destination, stamp);
    recordExport(context, { projectId: project.document.id, folder: project.folder ?? '' }, {
      planId: version.id,
      filename: written.filename,
      createdAt: context.fresh.now(),
      kind: exportRecordKind(format, editingApp),
      localPath: written.path,
    });
    recordUsage('export_finished', { exportKind, durationMs: Date.now() - started, passageCount });
    showToast(context, EXPORT_READY_TEXT);
    if (choices.openAfterExport) await projectCommands(context.shell).revealInFinder(written.path);
  } catch (error) {
    recordUsage('export_failed', { exportKind, durationMs: Date.now() - started, reason: 'export' });
    toastError(context, error);
  } finally {
    progress.update({ exporting: false });
    endWork();
  }
}
