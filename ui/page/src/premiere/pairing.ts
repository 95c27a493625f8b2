// Letting a Premiere panel connect: the local bridge's pending code, polled, and the folder
// pairing that a panel's URL announces, checked at once; the user's answer goes to the
// native side for whichever waits, the folder request first. Failures are written out as
// text ("Error: ..." for the page's own) and stay until the user closes them.
import { defineSlice, perPage, type PageContext, type Store } from '../core';
import { errorWithName } from '../shell';
import { askPairingCode, decideFolderPairing, decideLocalPairing, requestFolderPairing, type FolderPairing } from './commands';

export const PAIRING_POLL_MS = 1500;
export const INVALID_PAIRING_REQUEST_TEXT = 'Invalid automatic connection request.';

export interface PairingState {
  /** The pending code of the latest `premiere_pairing_status` answer; undefined before the first. */
  pendingCode: string | null | undefined;
  folderRequest: FolderPairing | null;
  /** The last failure written out as text; empty when there is none. */
  errorText: string;
}

const slice = defineSlice<PairingState>(() => ({ pendingCode: undefined, folderRequest: null, errorText: '' }));

export function pairingStore(context: PageContext): Store<PairingState> {
  return slice.of(context);
}

export const usePairingState = slice.use;

/** The code to compare: the folder request's while one is held, else the local one. */
export function shownCode(state: PairingState): string | null {
  return state.folderRequest?.code ?? state.pendingCode ?? null;
}

export function pairingWaits(state: PairingState): boolean {
  return shownCode(state) !== null || state.errorText !== '';
}

/** One poll of the local bridge; a failed poll keeps what the last one said. */
export async function askPairingStatus(context: PageContext, stillMounted: () => boolean): Promise<void> {
  let pendingCode: string | null | undefined;
  try {
    pendingCode = await askPairingCode(context.shell);
  } catch {
    return;
  }
  if (!stillMounted() || pendingCode === undefined) return;
  pairingStore(context).update({ pendingCode });
}

/** A folder-pairing URL from the panel: its folder and request id are checked by the native side. */
export async function takeFolderPairing(context: PageContext, url: string): Promise<void> {
  const store = pairingStore(context);
  try {
    const query = new URL(url).searchParams;
    const folder = query.get('folder');
    const request = query.get('request');
    if (!folder || !request) throw new Error(INVALID_PAIRING_REQUEST_TEXT);
    store.update({ folderRequest: await requestFolderPairing(context.shell, folder, request) });
  } catch (error) {
    store.update({ errorText: errorWithName(error) });
  }
}

/** "Allow connection" and "Don’t allow": the folder request when one is held, else the local pairing. */
export async function decidePairing(context: PageContext, allow: boolean): Promise<void> {
  const store = pairingStore(context);
  const { folderRequest, pendingCode } = store.get();
  try {
    if (folderRequest) {
      await decideFolderPairing(context.shell, folderRequest, allow);
      // A request that replaced this one meanwhile stays.
      store.update((state) => (state.folderRequest === folderRequest ? { folderRequest: null } : {}));
    } else if (pendingCode) {
      await decideLocalPairing(context.shell, pendingCode, allow);
      // The next poll brings the native state; until then this code is settled.
      store.update((state) => (state.pendingCode === pendingCode ? { pendingCode: null } : {}));
    }
  } catch (error) {
    store.update({ errorText: errorWithName(error) });
  }
}

/** "Close": only the failure goes; a pairing that still waits shows again. */
export function closePairingFailure(context: PageContext): void {
  pairingStore(context).update({ errorText: '' });
}

// The mounted dialog's poll, so that others can ask for the pairing state at once.
const polls = perPage<{ poll: (() => void) | null }>(() => ({ poll: null }));

export function registerPairingPoll(context: PageContext, poll: (() => void) | null): void {
  polls(context.store).poll = poll;
}

/**
 * Asks the local bridge for a pending code now rather than at the next poll, so that a
 * pairing the panel has just asked for shows at once (once nothing holds the dialog back).
 */
export function openPremierePairing(context: PageContext): void {
  polls(context.store).poll?.();
}
