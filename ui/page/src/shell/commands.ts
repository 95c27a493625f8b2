// The keys of the shell's own commands and events (the native side registers and sends the
// same names). The features that need them list them in their own COMMAND_NAMES and EVENT_NAMES.
export const SHELL_COMMANDS = {
  openDialog: 'plugin:dialog|open',
  saveDialog: 'plugin:dialog|save',
  readTextFile: 'plugin:fs|read_text_file',
  writeTextFile: 'plugin:fs|write_text_file',
  exit: 'plugin:process|exit',
  restart: 'plugin:process|restart',
  readyToClose: 'plugin:process|ready_to_close',
  holdClose: 'plugin:process|hold_close',
  /** The user, asked after `holdClose`, kept the window open: the close ends, and what it was for with it. */
  closeCalledOff: 'plugin:process|close_called_off',
  updaterCheck: 'plugin:updater|check',
  updaterDownloadAndInstall: 'plugin:updater|download_and_install',
} as const;

/**
 * The application is about to end: the page stores what it holds, then sends `readyToClose`.
 * Payload {ending}: "window" (the window's close), "page" (the page's own exit or restart) or
 * "signal" (a termination signal). Unless it is "signal", the page may send `holdClose`
 * instead and ask the user first; its `readyToClose` then ends the application, and its
 * `closeCalledOff` keeps it running.
 */
export const CLOSE_REQUEST_EVENT = 'shell://close-requested';

/** Files dropped onto the window: payload {type: "drop", paths: string[]}. */
export const DROP_EVENT = 'shell://drop';

/**
 * The updater's download reports: {event: "Started", data: {contentLength: number | null}},
 * {event: "Progress", data: {chunkLength: number}}, {event: "Finished"}.
 */
export const UPDATER_PROGRESS_EVENT = 'updater://download-progress';
