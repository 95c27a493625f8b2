// The page's memory that the Premiere panel is installed: "yes" under its key once known.
// Nothing removes it.
export const PANEL_INSTALLED_KEY = 'ov-premiere-panel-installed';

export function readPanelInstalled(storage: Storage | null): boolean {
  try {
    return storage?.getItem(PANEL_INSTALLED_KEY) === 'yes';
  } catch {
    return false;
  }
}

export function storePanelInstalled(storage: Storage | null): void {
  try {
    storage?.setItem(PANEL_INSTALLED_KEY, 'yes');
  } catch {
    // A refused write keeps the flag for this dialog only.
  }
}
