// "Export diagnostics" of the story failure panel: the failed request's detail as a text
// file in the project's exports folder, shown in the file manager.
import { toastError, type PageContext } from '../core';
import { projectCommands } from '../project';
import { DIAGNOSTICS_FILE, NO_DIAGNOSTIC_DETAIL } from './texts';

export function storyDiagnosticText(detail: string | undefined): string {
  return `Orvane story diagnostic\n\n${detail ?? NO_DIAGNOSTIC_DETAIL}\n`;
}

export async function exportStoryDiagnostics(context: PageContext): Promise<void> {
  const open = context.store.get().project;
  if (!open?.folder) return;
  const commands = projectCommands(context.shell);
  try {
    const path = await commands.writeProjectExport(open.folder, DIAGNOSTICS_FILE, storyDiagnosticText(open.document.storyRequest?.detail));
    await commands.revealInFinder(path);
  } catch (error) {
    toastError(context, error);
  }
}
