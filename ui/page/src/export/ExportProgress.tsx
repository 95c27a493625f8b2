// The progress panel of an export run, and the page's one listener of render progress.
import { useEffect } from 'react';
import { usePage, useShellEvent } from '../core';
import { listenToRenderProgress } from './commands';
import { exportRun } from './state';

const PANEL_CLASS = 'export-progress';

/** Always mounted, so render progress is listened to once for the page's whole life. */
export function ExportProgress() {
  const context = usePage();
  const progress = exportRun.of(context);
  const exporting = exportRun.use((state) => state.exporting);
  const minimised = exportRun.use((state) => state.minimised);
  const percent = exportRun.use((state) => state.percent);
  const stageLabel = exportRun.use((state) => state.stageLabel);

  useShellEvent(listenToRenderProgress, (payload) => {
    if (payload.percent !== undefined) progress.update({ percent: payload.percent });
    if (payload.stage !== undefined) progress.update({ stageLabel: payload.stage });
  });

  // A press anywhere outside the expanded panel folds it.
  useEffect(() => {
    if (!exporting || minimised) return undefined;
    const onPress = (event: Event) => {
      const target = event.target;
      if (target instanceof Element && target.closest(`.${PANEL_CLASS}`)) return;
      progress.update({ minimised: true });
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => document.removeEventListener('pointerdown', onPress, true);
  }, [exporting, minimised, progress]);

  if (!exporting) return null;
  const shown = Math.round(percent);
  return (
    <aside
      className={`model-download-status ${PANEL_CLASS}${minimised ? ' minimized' : ''}`}
      role="status"
      onClick={minimised ? () => progress.update({ minimised: false }) : undefined}
    >
      <button
        type="button"
        className="export-minimize"
        aria-label={minimised ? 'Restore export progress' : 'Minimize export progress'}
        onClick={(event) => {
          event.stopPropagation();
          progress.update({ minimised: !minimised });
        }}
      >
        −
      </button>
      <strong>{stageLabel}</strong>
      <span>{shown}% complete</span>
      <div className="determinate-progress" aria-label={`Video render ${shown}% complete`}>
        <span style={{ width: `${Math.max(2, percent)}%` }} />
      </div>
      {minimised ? null : <small>dont close this window during the export</small>}
    </aside>
  );
}
