// The native render commands of the export, with what they answer checked before use. A
// command's failure rejects with its own error text, unchanged.
import type { ShellPort } from '../shell';

/** The native commands this module calls. */
export const COMMAND_NAMES = ['render_audio', 'render_video'] as const;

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
