// The export dialog: one complete version of the open project, a format, for XML the
// editing app, the destination folder and whether to show the file afterwards.
import { useEffect, useId } from 'react';
import { closeExportDialog, Modal, useAppState, usePage, type ExportFormat, type PageContext } from '../core';
import { isCompleteVersion } from '../model';
import { projectCommands } from '../project';
import { editingAppFor, type EditingApp } from './names';
import { runExport } from './run';
import { exportRun } from './state';

const FORMAT_BUTTONS: readonly [ExportFormat, string][] = [
  ['video', 'Video'],
  ['audio', 'Audio only'],
  ['xml', 'XML'],
  ['captions', 'Captions'],
  ['csv', 'Marker list'],
];

const EDITING_APP_CHOICES: readonly [EditingApp, string][] = [
  ['premiere', 'Premiere Pro (.xml)'],
  ['final-cut', 'Final Cut Pro (.fcpxml)'],
  ['davinci-resolve', 'DaVinci Resolve (.xml)'],
];

function changeDialog(context: PageContext, patch: { versionId?: string; format?: ExportFormat; location?: string }): void {
  const dialog = context.store.get().exportDialog;
  if (dialog) context.store.update({ exportDialog: { ...dialog, ...patch } });
}

/** Starts the run with what the dialog shows now. */
function startExport(context: PageContext): void {
  const dialog = context.store.get().exportDialog;
  if (!dialog) return;
  const { editingApp, openAfterExport } = exportRun.of(context).get();
  void runExport(context, { ...dialog, editingApp, openAfterExport });
}

async function chooseLocation(context: PageContext): Promise<void> {
  const folder = await projectCommands(context.shell).chooseFolder().catch(() => null);
  if (folder) changeDialog(context, { location: folder });
}

export function ExportDialog() {
  const context = usePage();
  const headingId = useId();
  const dialog = useAppState((state) => state.exportDialog);
  const project = useAppState((state) => state.project);
  const platform = useAppState((state) => state.platformPreference.platform);
  const editingApp = exportRun.use((state) => state.editingApp);
  const openAfterExport = exportRun.use((state) => state.openAfterExport);
  const exporting = exportRun.use((state) => state.exporting);
  const versionId = dialog?.versionId ?? null;

  // A new version (an opening included) or a new preferred platform picks the editing app again.
  useEffect(() => {
    if (versionId !== null) exportRun.of(context).update({ editingApp: editingAppFor(platform) });
  }, [context, versionId, platform]);

  if (!dialog || !project) return null;
  const versions = project.document.plans.filter(isCompleteVersion);
  const version = project.document.plans.find((plan) => plan.id === dialog.versionId);
  const defaultLocation = `${project.folder ?? ''}/exports`;
  const hasRecording = project.document.sourceMediaPath !== '';

  return (
    <Modal className="export" labelledBy={headingId} onClose={() => closeExportDialog(context)} closeLabel="Close">
      <h2 id={headingId}>Export {version?.title ?? ''}</h2>
      <label className="export-field">
        Version
        <select value={dialog.versionId} onChange={(event) => changeDialog(context, { versionId: event.target.value })}>
          {versions.map((plan, position) => (
            <option key={plan.id} value={plan.id}>
              Version {versions.length - position} · {plan.title}
            </option>
          ))}
        </select>
      </label>
      <div className="export-formats" role="group" aria-label="Format">
        {FORMAT_BUTTONS.map(([format, label]) => (
          <button
            key={format}
            type="button"
            className={dialog.format === format ? 'selected' : undefined}
            aria-pressed={dialog.format === format}
            onClick={() => changeDialog(context, { format })}
          >
            {label}
          </button>
        ))}
      </div>
      {dialog.format === 'xml' ? (
        <label className="export-field">
          Editing app
          <select
            value={editingApp}
            onChange={(event) => exportRun.of(context).update({ editingApp: event.target.value as EditingApp })}
          >
            {EDITING_APP_CHOICES.map(([app, label]) => (
              <option key={app} value={app}>
                {label}
              </option>
            ))}
          </select>
        </label>
      ) : null}
      {dialog.format === 'video' ? (
        <p className="export-note">
          {hasRecording ? 'Original resolution · H.264 MP4' : 'Choose a source video before exporting a finished video.'}
        </p>
      ) : null}
      {dialog.format === 'audio' ? <p className="export-note">48 kHz, 24-bit WAV · reviewed passages in story order</p> : null}
      <label className="export-field">
        Location
        <span className="export-location">
          <input
            type="text"
            value={dialog.location === '' ? defaultLocation : dialog.location}
            onChange={(event) => changeDialog(context, { location: event.target.value })}
          />
          <button type="button" onClick={() => void chooseLocation(context)}>
            Choose…
          </button>
        </span>
      </label>
      <label className="export-check">
        <input
          type="checkbox"
          checked={openAfterExport}
          onChange={(event) => exportRun.of(context).update({ openAfterExport: event.target.checked })}
        />
        Open location after export
      </label>
      <div className="modal-actions">
        <button type="button" onClick={() => closeExportDialog(context)}>
          Cancel
        </button>
        <button type="button" className="primary" disabled={exporting} onClick={() => startExport(context)}>
          {exporting ? 'Exporting…' : 'Export'}
        </button>
      </div>
    </Modal>
  );
}
