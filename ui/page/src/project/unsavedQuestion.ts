// The question the page asks when the window is to close, or another project to open, while
// a change of the open project cannot be written. Before asking, Orvane keeps a copy of the
// change (offered when the project opens next), and the question says whether it could:
// when not even that copy can be written (the disk that holds both is full), the user can
// save the changes as a project copy somewhere else; when another writer changed the
// project, as a copy beside it, which keeps both versions. One question at a time; a second
// close while it shows waits for the same answer.
import { defineSlice, toastError, type PageContext } from '../core';
import type { ProjectDocument } from '../model';
import { errorText } from '../shell';
import { projectCommands } from './commands';
import { noteKeptCopy } from './keptCopies';

/** What the user chose: to stay (keep the window open, open nothing) or to go on without the change. */
export type UnsavedChoice = 'stay' | 'go';

/** What asked: the window's close, or the opening of the project named `opening`. */
export type UnsavedEnding = { kind: 'close' } | { kind: 'open'; opening: string };

/** Whether the change is kept anywhere the user can find it again. */
export type KeptState =
  | { kind: 'kept' }
  | { kind: 'not-kept'; reason: string }
  | { kind: 'saved-copy'; folder: string };

export interface UnsavedChange {
  folder: string;
  projectName: string;
  document: ProjectDocument;
  srtText: string;
  /** Why its save failed. */
  failure: unknown;
}

export interface AskedQuestion {
  ending: UnsavedEnding;
  change: UnsavedChange;
  kept: KeptState;
  /** Why the last copy the user asked for could not be saved; absent until one failed. */
  copyFailure?: string;
}

interface QuestionState {
  asked: AskedQuestion | null;
  answer: ((choice: UnsavedChoice) => void) | null;
  choice: Promise<UnsavedChoice> | null;
}

export const unsavedQuestion = defineSlice<QuestionState>(() => ({ asked: null, answer: null, choice: null }));

// The words of Orvane's refusal to save over another writer's change.
const CHANGED_OUTSIDE = 'was changed outside Orvane';

/** Whether the change was refused because another writer changed the project. */
export function changedOutside(failure: unknown): boolean {
  return errorText(failure).includes(CHANGED_OUTSIDE);
}

/** The name of a copy of `name`, the document's and its folder's. */
export function copyName(name: string): string {
  return `${name} (copy)`;
}

// Orvane's own process holds the change (it was handed over as it was made); it writes it as
// the project's kept copy now, so that the question can say whether that copy exists.
async function keepCopy(context: PageContext, change: UnsavedChange): Promise<KeptState> {
  try {
    const revision = await projectCommands(context.shell).keepProjectEdit(change.folder, errorText(change.failure));
    // A later write of the project that holds the change makes the copy needless.
    noteKeptCopy(context, change.folder, change.folder, revision);
    return { kind: 'kept' };
  } catch (error) {
    return { kind: 'not-kept', reason: errorText(error) };
  }
}

/**
 * Keeps a copy of the change, then shows the question (or joins the one showing); resolves
 * with the user's choice.
 */
export async function askAboutUnsaved(context: PageContext, ending: UnsavedEnding, change: UnsavedChange): Promise<UnsavedChoice> {
  const slice = unsavedQuestion.of(context);
  const showing = slice.get().choice;
  if (showing) return showing;
  let answer: (choice: UnsavedChoice) => void = () => undefined;
  const choice = new Promise<UnsavedChoice>((resolve) => (answer = resolve));
  slice.update({ asked: null, answer, choice });
  const kept = await keepCopy(context, change);
  if (slice.get().choice === choice) slice.update({ asked: { ending, change, kept } });
  return choice;
}

export function answerUnsaved(context: PageContext, choice: UnsavedChoice): void {
  const slice = unsavedQuestion.of(context);
  const { answer } = slice.get();
  slice.update({ asked: null, answer: null, choice: null });
  answer?.(choice);
}

/**
 * Saves the change as a new project folder (beside the project, or in a folder the user
 * picks when `elsewhere`), then goes on as "go" does. A failure stays on the question.
 */
export async function saveUnsavedAsCopy(context: PageContext, where: 'beside' | 'elsewhere'): Promise<string | null> {
  const slice = unsavedQuestion.of(context);
  const asked = slice.get().asked;
  if (!asked) return null;
  const commands = projectCommands(context.shell);
  try {
    const parent = where === 'elsewhere' ? await commands.chooseFolder() : undefined;
    if (parent === null) return null;
    const { change } = asked;
    const document = { ...change.document, name: copyName(change.document.name) };
    const folder = await commands.keepProjectCopy(change.folder, document, change.srtText, parent);
    slice.update({ asked: { ...asked, kept: { kind: 'saved-copy', folder } } });
    answerUnsaved(context, 'go');
    return folder;
  } catch (error) {
    const current = slice.get().asked;
    if (current) slice.update({ asked: { ...current, copyFailure: errorText(error) } });
    else toastError(context, error);
    return null;
  }
}
