import { useEffect, useMemo } from 'react';
import { useAppState, usePage } from '../core';
import { parseSrtCues } from '../model';
import { downloadBarPercent, downloadProgressLine, transcriptionStatusLine } from './progressText';
import { startTranscriptionServices } from './services';
import { useTranscriptionState } from './state';
import './transcription.css';

/**
 * Always mounted: starts the page-lifetime transcription listeners and shows the model
 * download banner while a download runs.
 */
export function ModelDownloadStatus() {
  const context = usePage();
  useEffect(() => startTranscriptionServices(context), [context]);
  const downloading = useTranscriptionState((state) => state.downloading);
  const bytes = useTranscriptionState((state) => state.bytes);
  const total = useTranscriptionState((state) => state.total);
  const elapsed = useTranscriptionState((state) => state.downloadElapsed);
  const model = useAppState((state) => state.selectedModel);
  if (!downloading) return null;
  const percent = downloadBarPercent(bytes, total);
  return (
    <aside className="model-download-status" role="status" data-testid="model-download-status">
      <strong>Downloading transcriber model</strong>
      <span data-testid="model-download-line">{downloadProgressLine(model, bytes, total, elapsed)}</span>
      <div
        className="model-download-bar"
        role="progressbar"
        aria-label="Download in progress"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(percent)}
      >
        <span style={{ width: `${percent}%` }} />
      </div>
      <small>Keep Orvane open while the download is verified.</small>
    </aside>
  );
}

/** The transcription status line of the open project. */
export function useTranscriptionStatusLine(): string {
  // Transcribing stays on while any run goes; only the shown run has a line of its own.
  const transcribing = useTranscriptionState((state) => state.transcribing && state.currentTranscription !== null);
  const stage = useTranscriptionState((state) => state.stage);
  const percent = useTranscriptionState((state) => state.percent);
  const elapsed = useTranscriptionState((state) => state.elapsed);
  const srtText = useAppState((state) => state.project?.srtText ?? '');
  const cueCount = useMemo(() => parseSrtCues(srtText).length, [srtText]);
  return transcriptionStatusLine({ transcribing, stage, percent, elapsed, cueCount });
}

export function TranscriptionStatusLine({ className = 'transcription-status' }: { className?: string }) {
  return (
    <span className={className} data-testid="transcription-status-line">
      {useTranscriptionStatusLine()}
    </span>
  );
}
