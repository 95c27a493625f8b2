// The page's wrappers of the project commands and file dialogs. Each rejects with the
// command's own error text; callers show it through errorText.
import { perPage, readPayloads, valid } from '../core';
import type { ProjectDocument } from '../model';
import { CLOSE_REQUEST_EVENT, SHELL_COMMANDS, type ShellPort, type Unlisten } from '../shell';
import { projectDigest } from './digest';
import { manifestJson } from './document';

/** The native commands this module calls. */
export const COMMAND_NAMES = [
  'save_project',
  'load_project',
  'save_project_export',
  'reveal_in_finder',
  'delete_project_files',
  'hold_project_edit',
  'rescued_project_edit',
  'discard_rescued_project_edit',
  SHELL_COMMANDS.readyToClose,
  SHELL_COMMANDS.holdClose,
  SHELL_COMMANDS.closeCalledOff,
] as const;

/** The native events this module listens to. */
export const EVENT_NAMES = [CLOSE_REQUEST_EVENT] as const;

export interface WriteProjectRequest {
  /** Never passed by the page, so new folders go to the default Projects folder. */
  parentFolder?: string | null;
  /** The folder to rewrite; none makes a new folder. */
  existingFolder: string | null;
  projectName: string;
  document: ProjectDocument;
  srtText: string;
  /**
   * The digest of the project.json that the document was read from or last saved as: the
   * save is refused when project.json has been changed outside Orvane since. None checks nothing.
   */
  storedDigest?: string;
}

export interface SavedProject {
  folder: string;
  /** The digest of the project.json just written. */
  digest: string;
}

/**
 * A document that Orvane could not write into its project folder when it last ended, with
 * when it was kept (ISO-8601 UTC) and the save's error text.
 */
export interface RescuedEdit {
  manifestJson: string;
  srtText: string;
  keptAt: string;
  reason: string;
}

export interface LoadedProject {
  manifest: unknown;
  srtText: string;
  projectPath: string;
  /** The digest of the project.json as read. */
  digest: string;
}


export const UNREADABLE_PROJECT = 'Could not read project.json: it is not valid JSON.';
const UNEXPECTED_ANSWER = 'The project could not be read.';

export interface ProjectCommands {
  chooseProjectFile(): Promise<string | null>;
  chooseFolder(): Promise<string | null>;
  readChosenTextFile(path: string): Promise<string>;
  /** Answers the project folder. */
  writeProject(request: WriteProjectRequest): Promise<string>;
  /** The same, also answering the digest of the project.json written, for the copy the page holds. */
  writeProjectWithDigest(request: WriteProjectRequest): Promise<SavedProject>;
  readProject(path: string): Promise<LoadedProject>;
  writeProjectExport(folder: string, filename: string, content: string): Promise<string>;
  revealInFinder(path: string): Promise<void>;
  moveProjectToTrash(path: string): Promise<void>;
  /** Hands the latest unwritten document of its folder to Orvane's own process, which writes it however it ends. */
  holdProjectEdit(request: WriteProjectRequest & { existingFolder: string }): Promise<void>;
  rescuedProjectEdit(folder: string): Promise<RescuedEdit | null>;
  discardRescuedProjectEdit(folder: string): Promise<void>;
}

// Project writes still on their way to disk, per shell: ending the application waits for them.
const writesUnderway = perPage(() => new Set<Promise<unknown>>());

/** Counts `write` as a project write underway until it settles; answers it as it is. */
export function trackWrite<T>(shell: ShellPort, write: Promise<T>): Promise<T> {
  const underway = writesUnderway(shell);
  const settled = write.then(
    () => undefined,
    () => undefined,
  );
  underway.add(settled);
  void settled.then(() => underway.delete(settled));
  return write;
}

/** Settles once every project write started so far (and any started meanwhile) has ended. */
export async function projectWritesSettled(shell: ShellPort): Promise<void> {
  for (;;) {
    const underway = [...writesUnderway(shell)];
    if (underway.length === 0) return;
    await Promise.all(underway);
  }
}

function isTextList(value: unknown, length: number): value is string[] {
  return Array.isArray(value) && value.length === length && value.every((item) => typeof item === 'string');
}

/** Tells the shell that everything the page held is stored, so the application may end. */
export async function answerReadyToClose(shell: ShellPort): Promise<void> {
  await shell.invoke(SHELL_COMMANDS.readyToClose, {});
}

/** Tells the shell that the page asks the user before the application ends. */
export async function holdClose(shell: ShellPort): Promise<void> {
  await shell.invoke(SHELL_COMMANDS.holdClose, {});
}

/** Tells the shell that the user kept the window open: the application goes on. */
export async function closeCalledOff(shell: ShellPort): Promise<void> {
  await shell.invoke(SHELL_COMMANDS.closeCalledOff, {});
}

/** What asked the application to end, as the close request says. */
export type Ending = 'window' | 'page' | 'signal';

// An ending the page does not know of counts as one where nobody can be asked.
const CLOSE_REQUEST = valid.withDefault(
  valid.map(valid.object({ ending: valid.literal('window', 'page', 'signal') }), (request) => request.ending),
  (): Ending => 'signal',
);

/** Calls `handler` with the ending of each close request of the shell. */
export function listenToCloseRequests(shell: ShellPort, handler: (ending: Ending) => void): Promise<Unlisten> {
  return shell.listen<unknown>(CLOSE_REQUEST_EVENT, readPayloads(CLOSE_REQUEST, handler));
}

const rescuedEditAnswer = valid.nullable(
  valid.objectOnly({ manifestJson: valid.string, srtText: valid.string, keptAt: valid.string, reason: valid.string }),
);

export function projectCommands(shell: ShellPort): ProjectCommands {
  async function write(request: WriteProjectRequest, json: string): Promise<string> {
    const folder = await trackWrite(
      shell,
      shell.invoke<unknown>('save_project', {
        ...(request.parentFolder ? { parentFolder: request.parentFolder } : {}),
        existingFolder: request.existingFolder,
        projectName: request.projectName,
        manifestJson: json,
        srtText: request.srtText,
        ...(request.existingFolder !== null && request.storedDigest !== undefined ? { storedDigest: request.storedDigest } : {}),
      }),
    );
    if (typeof folder !== 'string') throw new Error(UNEXPECTED_ANSWER);
    return folder;
  }

  return {
    chooseProjectFile: () =>
      shell.openDialog({ filters: [{ name: 'Orvane project', extensions: ['json'] }] }),
    chooseFolder: () => shell.openDialog({ directory: true }),
    readChosenTextFile: (path) => shell.readTextFile(path),
    writeProject: (request) => write(request, manifestJson(request.document)),
    async writeProjectWithDigest(request) {
      const json = manifestJson(request.document);
      return { folder: await write(request, json), digest: projectDigest(json) };
    },
    async readProject(path) {
      const answer = await shell.invoke<unknown>('load_project', { path });
      if (!isTextList(answer, 3)) throw new Error(UNEXPECTED_ANSWER);
      const [projectPath, json, srtText] = answer as [string, string, string];
      let manifest: unknown;
      try {
        manifest = JSON.parse(json);
      } catch {
        throw new Error(UNREADABLE_PROJECT);
      }
      return { manifest, srtText, projectPath, digest: projectDigest(json) };
    },
    async writeProjectExport(folder, filename, content) {
      const path = await shell.invoke<unknown>('save_project_export', { folder, filename, content });
      if (typeof path !== 'string') throw new Error(UNEXPECTED_ANSWER);
      return path;
    },
    async revealInFinder(path) {
      await shell.invoke<unknown>('reveal_in_finder', { path });
    },
    async moveProjectToTrash(path) {
      await shell.invoke<unknown>('delete_project_files', { path });
    },
    async holdProjectEdit(request) {
      await shell.invoke<unknown>('hold_project_edit', {
        folder: request.existingFolder,
        projectName: request.projectName,
        manifestJson: manifestJson(request.document),
        srtText: request.srtText,
        ...(request.storedDigest === undefined ? {} : { storedDigest: request.storedDigest }),
      });
    },
    async rescuedProjectEdit(folder) {
      const answer = await shell.invoke<unknown>('rescued_project_edit', { folder });
      return valid.readOrThrow(rescuedEditAnswer, answer, UNEXPECTED_ANSWER);
    },
    async discardRescuedProjectEdit(folder) {
      await shell.invoke<unknown>('discard_rescued_project_edit', { folder });
    },
  };
}
