// The native commands of the Final Cut side, and the transfer view's events, each payload
// read by its one validator. A command's failure rejects with its own error text, unchanged.
import { readPayloads, valid } from '../core';
import type { ShellPort, Unlisten } from '../shell';

/** A drag card as the native transfer view takes it: where it is on screen and what it carries. */
export interface SentCard {
  x: number;
  y: number;
  width: number;
  height: number;
  xml: string;
  title: string;
  sourcePath: string;
}

/** The native commands this module calls. */
export const COMMAND_NAMES = ['final_cut_media_available', 'final_cut_cards'] as const;

/** The native events this module listens to. */
export const EVENT_NAMES = ['final-cut-import', 'final-cut-hover', 'final-cut-error', 'final-cut-drag-ended'] as const;

// The transfer view sends each payload as text; whatever else comes is taken as `String` writes it.
const PAYLOAD_TEXT = valid.map(valid.anything, String);
// "true" while a Final Cut drag is over the window; any other payload is its leaving.
const HOVER = valid.map(valid.anything, (payload) => payload === 'true');
// "cancelled", else the drag handed the story off.
const DRAG_ENDING = valid.map(valid.anything, (payload): DragEnding => (payload === 'cancelled' ? 'cancelled' : 'handed-off'));

export type DragEnding = 'cancelled' | 'handed-off';

/** Whether the recording at `path` is there to be dragged into Final Cut Pro. */
export async function isMediaAvailable(shell: ShellPort, path: string): Promise<boolean> {
  return (await shell.invoke<unknown>('final_cut_media_available', { path })) === true;
}

/** Tells the native transfer view where the drag cards are now. */
export async function sendDragCards(shell: ShellPort, cards: SentCard[]): Promise<void> {
  await shell.invoke<unknown>('final_cut_cards', { cards });
}

/** Calls `handler` with the FCPXML text of each clip dropped onto the window. */
export function listenToClipDrops(shell: ShellPort, handler: (xml: string) => void): Promise<Unlisten> {
  return shell.listen<unknown>('final-cut-import', readPayloads(PAYLOAD_TEXT, handler));
}

/** Calls `handler` with whether a Final Cut drag is over the window, each time that changes. */
export function listenToHover(shell: ShellPort, handler: (over: boolean) => void): Promise<Unlisten> {
  return shell.listen<unknown>('final-cut-hover', readPayloads(HOVER, handler));
}

/** Calls `handler` with the text of each failure of the transfer view. */
export function listenToTransferErrors(shell: ShellPort, handler: (text: string) => void): Promise<Unlisten> {
  return shell.listen<unknown>('final-cut-error', readPayloads(PAYLOAD_TEXT, handler));
}

/** Calls `handler` with how each drag of a card out of the window ended. */
export function listenToDragEndings(shell: ShellPort, handler: (ending: DragEnding) => void): Promise<Unlisten> {
  return shell.listen<unknown>('final-cut-drag-ended', readPayloads(DRAG_ENDING, handler));
}
