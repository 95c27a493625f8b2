// The native render commands of the export, with what they answer checked before use, and
// their progress event. A command's failure rejects with its own error text, unchanged.
import { readPayloads, valid, type Validated } from '../core';
import type { ShellPort, Unlisten } from '../shell';

/** The native commands this module calls. */
export const COMMAND_NAMES = ['render_audio', 'render_video'] as const;

/** The native events this module listens to. */
export const EVENT_NAMES = ['render-progress'] as const;

// A member of another kind, or an empty stage, counts as absent; so does a payload of another shape.
const RENDER_PROGRESS = valid.withDefault(
  valid.objectOnly({
    percent: valid.withDefault(valid.number, () => undefined),
    stage: valid.withDefault(
      valid.map(valid.string, (stage) => (stage === '' ? undefined : stage)),
      () => undefined,
    ),
  }),
  () => ({ percent: undefined, stage: undefined }),
);

/** A render's report: its percent and the label of its stage, each where told. */
export type RenderProgress = Validated<typeof RENDER_PROGRESS>;

/** Calls `handler` with each report of the render under way. */
export function listenToRenderProgress(shell: ShellPort, handler: (progress: RenderProgress) => void): Promise<Unlisten> {
  return shell.listen<unknown>('render-progress', readPayloads(RENDER_PROGRESS, handler));
}

const UNEXPECTED_RENDER_ANSWER = 'The export finished without saying where it was written.';

/** A passage of the recording, in seconds. */
export interface AudioRange {
  start: number;
  end: number;
}

/** A passage of the recording, in seconds and in frames of the grid it was snapped to. */
export interface VideoRange extends AudioRange {
  startFrame: number;
  endFrame: number;
}

export interface AudioRenderRequest {
  sourcePath: string;
  ranges: AudioRange[];
  outputPath: string;
  /** The stream the interview was transcribed from; the first one when absent. */
  audioStream?: number;
}

export interface VideoRenderRequest extends Omit<AudioRenderRequest, 'ranges'> {
  ranges: VideoRange[];
  fps: number;
}

function renderedPath(answer: unknown): string {
  const path = typeof answer === 'object' && answer !== null ? (answer as { path?: unknown }).path : undefined;
  if (typeof path !== 'string' || path === '') throw new Error(UNEXPECTED_RENDER_ANSWER);
  return path;
}

/** The written file's path. */
export async function renderAudio(shell: ShellPort, request: AudioRenderRequest): Promise<string> {
  return renderedPath(await shell.invoke<unknown>('render_audio', { ...request }));
}

/** The written file's path. */
export async function renderVideo(shell: ShellPort, request: VideoRenderRequest): Promise<string> {
  return renderedPath(await shell.invoke<unknown>('render_video', { ...request }));
}
