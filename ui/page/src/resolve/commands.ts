// The native commands of the Resolve side, with what they answer checked before use. A
// command's failure rejects with its own error text, unchanged.
import type { SourceMedia } from '../model';
import type { ShellPort } from '../shell';
import { inspectMedia, type MediaInspection } from '../transcription';
import { readResolveStatus, type ResolveStatus } from './status';

/** The native commands this module calls. */
export const COMMAND_NAMES = ['resolve_status', 'resolve_consume_source', 'resolve_stage_story'] as const;

export const UNAVAILABLE_RECORDING_TEXT =
  'The original Resolve recording is unavailable or has no embedded audio. Select an ordinary online clip and send it again.';

/** A version staged for helper script 02: its timeline as Final Cut Pro 7 XML. */
export interface StagedStory {
  jobId: string;
  projectId: string;
  title: string;
  xml: string;
}

export async function askResolveStatus(shell: ShellPort): Promise<ResolveStatus> {
  return readResolveStatus(await shell.invoke<unknown>('resolve_status'));
}

/** The recording of a clip request; one without picture or sound is refused with UNAVAILABLE_RECORDING_TEXT. */
export async function inspectSentRecording(shell: ShellPort, path: string): Promise<MediaInspection & { sourceMedia: SourceMedia }> {
  const inspection = await inspectMedia(shell, path, UNAVAILABLE_RECORDING_TEXT);
  if (!inspection.sourceMedia) throw new Error(UNAVAILABLE_RECORDING_TEXT);
  return { ...inspection, sourceMedia: inspection.sourceMedia };
}

/**
 * Deletes a clip request that was taken up from the bridge folder. The job id goes as the
 * request named it: the native side refuses one that is no text, in its own words.
 */
export async function consumeSource(shell: ShellPort, jobId: unknown): Promise<void> {
  await shell.invoke<unknown>('resolve_consume_source', { jobId });
}

export async function stageStory(shell: ShellPort, story: StagedStory): Promise<void> {
  await shell.invoke<unknown>('resolve_stage_story', { story });
}
