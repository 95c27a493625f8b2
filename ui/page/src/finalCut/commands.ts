// The native commands of the Final Cut side. A command's failure rejects with its own
// error text, unchanged.
import type { ShellPort } from '../shell';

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

/** Whether the recording at `path` is there to be dragged into Final Cut Pro. */
export async function isMediaAvailable(shell: ShellPort, path: string): Promise<boolean> {
  return (await shell.invoke<unknown>('final_cut_media_available', { path })) === true;
}

/** Tells the native transfer view where the drag cards are now. */
export async function sendDragCards(shell: ShellPort, cards: SentCard[]): Promise<void> {
  await shell.invoke<unknown>('final_cut_cards', { cards });
}
