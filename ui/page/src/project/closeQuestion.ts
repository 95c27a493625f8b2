// The question the page asks when the window is to close while an edit of the open project
// could not be written: keep the window open, or close without it (Orvane then keeps a
// rescue copy). One question at a time; a second close while it shows waits for the same answer.
import { defineSlice, type PageContext } from '../core';

export type CloseChoice = 'close' | 'keep-open';

interface CloseQuestionState {
  /** The project the question is about; null while none shows. */
  projectName: string | null;
  answer: ((choice: CloseChoice) => void) | null;
  choice: Promise<CloseChoice> | null;
}

export const closeQuestion = defineSlice<CloseQuestionState>(() => ({ projectName: null, answer: null, choice: null }));

/** Shows the question about `projectName` (or joins the one showing); resolves with the user's choice. */
export function askBeforeClosing(context: PageContext, projectName: string): Promise<CloseChoice> {
  const slice = closeQuestion.of(context);
  const showing = slice.get().choice;
  if (showing) return showing;
  let answer: (choice: CloseChoice) => void = () => undefined;
  const choice = new Promise<CloseChoice>((resolve) => (answer = resolve));
  slice.update({ projectName, answer, choice });
  return choice;
}

export function answerCloseQuestion(context: PageContext, choice: CloseChoice): void {
  const slice = closeQuestion.of(context);
  const { answer } = slice.get();
  slice.update({ projectName: null, answer: null, choice: null });
  answer?.(choice);
}
