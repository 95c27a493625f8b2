// The transcript of a large interview runs to megabytes: sending it with every save and every
// key press would cost the page more than the change itself. Orvane's own process keeps the
// transcript it was last handed for a folder until a save of that folder succeeds, and a save
// or a hand-over that leaves it out keeps what Orvane has: the transcript last handed over,
// else the one on disk. So the page sends a transcript only when it differs from that.
import { perPage, type PageContext } from '../core';

interface Known {
  /** Per folder, the transcript as the page last read or wrote it there. */
  onDisk: Map<string, string>;
  /** Per folder, the transcript handed over since the folder's last successful save. */
  handedOver: Map<string, string>;
}

const knownOf = perPage<Known>(() => ({ onDisk: new Map(), handedOver: new Map() }));

/** The folder's transcript is `srtText` on disk now (read, or written by a save that succeeded). */
export function transcriptOnDisk(context: PageContext, folder: string, srtText: string): void {
  const known = knownOf(context.store);
  known.onDisk.set(folder, srtText);
  known.handedOver.delete(folder);
}

/** Whether a save into `folder` may leave `srtText` out: the file already holds it. */
export function diskHoldsTranscript(context: PageContext, folder: string | null, srtText: string): boolean {
  return folder !== null && knownOf(context.store).onDisk.get(folder) === srtText;
}

/** The transcript a hand-over for `folder` must carry; undefined when Orvane already has it. */
export function transcriptToHandOver(context: PageContext, folder: string, srtText: string): string | undefined {
  const known = knownOf(context.store);
  if ((known.handedOver.get(folder) ?? known.onDisk.get(folder)) === srtText) return undefined;
  known.handedOver.set(folder, srtText);
  return srtText;
}

/** A hand-over failed: the transcript goes again with the next one. */
export function handOverFailed(context: PageContext, folder: string): void {
  knownOf(context.store).handedOver.delete(folder);
}
