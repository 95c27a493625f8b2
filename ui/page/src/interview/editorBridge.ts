// What the new-interview flow calls of the editor-bridge page code. That code registers
// its operations here when it loads; until then a Final Cut Pro XML file is not taken up
// and "Locate recording" does nothing.
import type { PageContext } from '../core';

export interface InterviewEditorBridge {
  /** Takes up the text of a Final Cut Pro XML document; reports its own errors in the import alert. */
  importFinalCutClip(context: PageContext, xmlText: string): void | Promise<void>;
  /** The "Locate recording" action of an imported clip. */
  locateFinalCutRecording(context: PageContext): void | Promise<void>;
  /** Seconds of a Final Cut Pro time text such as "1001/30000s"; throws its own error text. */
  parseFinalCutTime(text: string): number;
}

let bridge: InterviewEditorBridge | null = null;

export function registerInterviewEditorBridge(next: InterviewEditorBridge | null): void {
  bridge = next;
}

export function interviewEditorBridge(): InterviewEditorBridge | null {
  return bridge;
}

export const INVALID_FINAL_CUT_TIME = 'Invalid Final Cut time value.';

/** Frames per second of a clip's frame duration. */
export function clipFrameRate(frameDuration: string): number {
  if (!bridge) throw new Error(INVALID_FINAL_CUT_TIME);
  return 1 / bridge.parseFinalCutTime(frameDuration);
}
