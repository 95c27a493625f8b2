// "Transcriber Orvane": one audio or video file into a SubRip transcript, without a
// project. Its state lives only while it is open; only its close button closes it.
import { useEffect, useId, useState, useSyncExternalStore } from 'react';
import { Modal, Options, useShellEvent, usePage, type SpeechModelId, type Store } from '../core';
import { listenToDrops } from '../shell';
import { audioStreamChoices, formatElapsed, useTranscriptionState } from '../transcription';
import { chooseFile, newToolState, qualityName, refreshInstalled, takeFile, transcribeInTool, type ToolState } from './tool';
import './transcriber.css';

const QUALITIES: { value: SpeechModelId; label: string }[] = [
  { value: 'large-v3-turbo', label: 'Fast' },
  { value: 'large-v3', label: 'More accurate (takes longer)' },
];

const LANGUAGES = [
  { value: 'auto', label: 'Automatic' },
  { value: 'en', label: 'English' },
  { value: 'nl', label: 'Dutch' },
];

function useTool<T>(tool: Store<ToolState>, select: (state: ToolState) => T): T {
  return useSyncExternalStore(tool.subscribe, () => select(tool.get()));
}

function mainButtonText(state: ToolState): string {
  if (state.running) return `Transcribing… ${state.percent}%`;
  if (state.installed) return 'Transcribe';
  return `Download ${qualityName(state.quality)} transcription`;
}

function Form({ tool }: { tool: Store<ToolState> }) {
  const context = usePage();
  const state = useTool(tool, (current) => current);
  const file = state.file;
  if (!file) return null;
  return (
    <div className="transcriber-form">
      <label>
        Title
        <input type="text" value={state.title} onChange={(event) => tool.update({ title: event.target.value })} />
      </label>
      <label>
        Transcription quality
        <select value={state.quality} onChange={(event) => tool.update({ quality: event.target.value as SpeechModelId })}>
          <Options choices={QUALITIES} />
        </select>
      </label>
      <label>
        Language
        <select value={state.language} onChange={(event) => tool.update({ language: event.target.value })}>
          <Options choices={LANGUAGES} />
        </select>
      </label>
      {file.audioStreams.length > 1 ? (
        <label>
          Audio track
          <select value={state.audioStream ?? ''} onChange={(event) => tool.update({ audioStream: Number(event.target.value) })}>
            <Options choices={audioStreamChoices(file.audioStreams)} />
          </select>
        </label>
      ) : null}
      <button
        type="button"
        className="primary"
        data-testid="transcriber-main"
        disabled={state.running || state.title.trim() === ''}
        onClick={() => void transcribeInTool(context, tool)}
      >
        {mainButtonText(state)}
      </button>
    </div>
  );
}

function Progress({ tool }: { tool: Store<ToolState> }) {
  const running = useTool(tool, (state) => state.running);
  const stage = useTool(tool, (state) => state.stage);
  const percent = useTool(tool, (state) => state.percent);
  const elapsed = useTool(tool, (state) => state.elapsed);
  if (!running) return null;
  return (
    <div className="transcriber-progress" role="status">
      <strong>{stage}</strong>
      <span>{`${percent}% · ${formatElapsed(elapsed)}`}</span>
      <div className="transcriber-bar">
        <span style={{ width: `${Math.max(2, percent)}%` }} />
      </div>
    </div>
  );
}

export function TranscriberTool() {
  const context = usePage();
  const [tool] = useState(newToolState);
  const headingId = useId();
  const fileName = useTool(tool, (state) => state.file?.name ?? null);
  const notice = useTool(tool, (state) => state.notice);
  const quality = useTool(tool, (state) => state.quality);
  const downloading = useTranscriptionState((state) => state.downloading);

  // Asked when the tool opens, when the quality changes, and once a download has ended.
  useEffect(() => {
    void refreshInstalled(context, tool);
  }, [context, tool, quality, downloading]);

  // Of several files dropped at once, the first is taken.
  useShellEvent(listenToDrops, (paths) => {
    const [first] = paths;
    if (first !== undefined) void takeFile(context, tool, first);
  });

  return (
    <Modal
      className="transcriber-orvane"
      backdropClassName="transcriber-backdrop"
      labelledBy={headingId}
      closeLabel="Close Transcriber Orvane"
      onClose={() => context.store.update({ transcriberToolOpen: false })}
    >
      <small className="transcriber-kicker">Tools</small>
      <h2 id={headingId}>Transcriber Orvane</h2>
      <p>Turn one audio or video file into an SRT transcript.</p>
      <button type="button" className="drop-field transcriber-drop" data-testid="transcriber-file" onClick={() => void chooseFile(context, tool)}>
        <strong>{fileName ?? 'Drop audio or video here'}</strong>
        <small>{fileName ? 'Choose another file' : 'or choose a file'}</small>
      </button>
      <Form tool={tool} />
      <Progress tool={tool} />
      {notice !== '' ? <p className="platform-notice">{notice}</p> : null}
    </Modal>
  );
}
