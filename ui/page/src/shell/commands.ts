// The keys of the shell's own commands and events (the native side registers the same names).
export const SHELL_COMMANDS = {
  openDialog: 'plugin:dialog|open',
  saveDialog: 'plugin:dialog|save',
  readTextFile: 'plugin:fs|read_text_file',
  writeTextFile: 'plugin:fs|write_text_file',
  exit: 'plugin:process|exit',
  restart: 'plugin:process|restart',
  readyToClose: 'plugin:process|ready_to_close',
  updaterCheck: 'plugin:updater|check',
  updaterDownloadAndInstall: 'plugin:updater|download_and_install',
} as const;

/**
 * The application is about to end (the window's close, the page's own exit or restart, a
 * termination signal): the page stores what it holds, then sends `readyToClose`. No payload.
 */
export const CLOSE_REQUEST_EVENT = 'shell://close-requested';

/** Files dropped onto the window: payload {type: "drop", paths: string[]}. */
export const DROP_EVENT = 'shell://drop';

/**
 * The updater's download reports: {event: "Started", data: {contentLength: number | null}},
 * {event: "Progress", data: {chunkLength: number}}, {event: "Finished"}.
 */
export const UPDATER_PROGRESS_EVENT = 'updater://download-progress';
