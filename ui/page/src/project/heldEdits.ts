// Each change the page has not written yet is handed to Orvane's own process as it is made,
// where it is kept in memory only (no disk write, so a key press costs little). However
// Orvane then ends, it writes that document itself: into the project, or as a rescue copy
// when the project cannot take it. That holds when the page's process ends with Orvane's
// (Ctrl+C in a terminal, a logout) or never answers the closing request. A save of the
// folder that succeeds afterwards has written it, and Orvane lets it go.
import type { PageContext } from '../core';
import { projectCommands } from './commands';
import { safeFileName } from './document';

/** Hands the open project's document, as it now is, to Orvane's own process. */
export function handOverUnwrittenEdit(context: PageContext): void {
  const open = context.store.get().project;
  if (!open || open.folder === null) return;
  projectCommands(context.shell)
    .holdProjectEdit({
      existingFolder: open.folder,
      projectName: safeFileName(open.document.name),
      document: open.document,
      srtText: open.srtText,
      storedDigest: open.storedDigest,
    })
    .catch(() => {
      // A page outside Orvane has nobody to hand it to: its own save is all there is.
    });
}
