// The native commands of the editor setup dialog. A command's failure rejects with its own
// error text, unchanged, so the notice shows it as it comes.
import { askPremiereAssets } from '../premiere';
import type { ShellPort } from '../shell';

/** The native commands this module calls. */
export const COMMAND_NAMES = [
  'open_editor_setup',
  'reveal_in_finder',
  'premiere_diagnostics',
  'resolve_diagnostics',
  'premiere_disconnect',
  'resolve_install',
  'resolve_remove',
] as const;

export type EditorTarget = 'premiere' | 'premiere-installer' | 'final-cut' | 'davinci-resolve';

/** Starts an editor or the panel installer. */
export async function openEditorSetup(shell: ShellPort, target: EditorTarget): Promise<void> {
  await shell.invoke<unknown>('open_editor_setup', { target });
}

// A path from an answer goes on as it came: the native side refuses one that is no text.
async function reveal(shell: ShellPort, path: unknown): Promise<void> {
  await shell.invoke<unknown>('reveal_in_finder', { path });
}

/** Shows a file or folder in the file manager. */
export async function revealInFinder(shell: ShellPort, path: string | undefined): Promise<void> {
  await reveal(shell, path);
}

/** Reveals one of the Premiere files that come with the app: the panel or the sample clip. */
export async function revealPremiereAsset(shell: ShellPort, member: 'panel' | 'sample'): Promise<void> {
  const assets = await askPremiereAssets(shell);
  // A file the answer lacks goes as no path at all, which the native side names as missing.
  await reveal(shell, assets[member] ?? undefined);
}

/** Writes an editor connection's diagnostics file and reveals it. */
export async function revealDiagnostics(shell: ShellPort, editor: 'premiere' | 'resolve'): Promise<void> {
  const path = editor === 'premiere' ? await shell.invoke<unknown>('premiere_diagnostics') : await shell.invoke<unknown>('resolve_diagnostics');
  await reveal(shell, path);
}

/** Revokes the local bridge's automatic pairing. */
export async function disconnectPremiere(shell: ShellPort): Promise<void> {
  await shell.invoke<unknown>('premiere_disconnect');
}

export async function installResolveHelper(shell: ShellPort): Promise<void> {
  await shell.invoke<unknown>('resolve_install');
}

export async function removeResolveHelper(shell: ShellPort): Promise<void> {
  await shell.invoke<unknown>('resolve_remove');
}
