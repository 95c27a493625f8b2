// The page shown when the page's script cannot load or the page fails while rendering.
import { errorMessage } from '../shell';

export const FAILURE_HEADING = 'Orvane could not start';
export const FAILURE_REQUEST = 'Please send this message with a screenshot so it can be fixed.';

/** The failure's text without "<", "&" and ">", so it can never be read as markup. */
export function failureMessage(error: unknown): string {
  return errorMessage(error).replace(/[<&>]/g, '');
}

/** Replaces the root's content with the start-up failure page, when the root exists. */
export function showStartupFailure(error: unknown, documentRef: Document = document): void {
  console.error('Orvane startup error', error);
  const root = documentRef.getElementById('root');
  if (!root) return;
  const main = documentRef.createElement('main');
  main.style.padding = '32px';
  main.style.fontFamily = 'system-ui, -apple-system, sans-serif';
  main.style.color = '#2c213b';
  const heading = documentRef.createElement('h1');
  heading.textContent = FAILURE_HEADING;
  const message = documentRef.createElement('p');
  message.textContent = failureMessage(error);
  const request = documentRef.createElement('p');
  request.textContent = FAILURE_REQUEST;
  main.append(heading, message, request);
  root.replaceChildren(main);
}
