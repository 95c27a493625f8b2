// "Export SRT" of a finished Transcriber entry: the save dialog, then the transcript as text.
import { showToast, toastError, type PageContext } from '../core';
import { safeFileName } from '../project';
import type { TranscriberEntry } from './entries';

export const SRT_EXPORTED_TEXT = 'SRT exported.';

export async function exportTranscriberSrt(context: PageContext, entry: TranscriberEntry): Promise<void> {
  try {
    const path = await context.shell.saveDialog({
      defaultPath: `${safeFileName(entry.name)}.srt`,
      filters: [{ name: 'SubRip transcript', extensions: ['srt'] }],
    });
    if (!path) return;
    await context.shell.writeTextFile(path, entry.srt);
    showToast(context, SRT_EXPORTED_TEXT);
  } catch (error) {
    toastError(context, error);
  }
}
