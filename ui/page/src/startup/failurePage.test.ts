import { afterEach, describe, expect, it, vi } from 'vitest';
import { failureMessage, showStartupFailure } from './failurePage';

describe('start-up failure page', () => {
  afterEach(() => {
    document.body.innerHTML = '';
    vi.restoreAllMocks();
  });

  it.each([
    ['markup characters are removed, never rendered', new Error('bad <script>&x</script>'), 'bad scriptx/script'],
    ['a thrown text is shown as it is', 'Unable to preload CSS for /assets/main.css', 'Unable to preload CSS for /assets/main.css'],
    ['a non-error value is turned into text', 42, '42'],
  ])('%s', (_name, error, expected) => {
    expect(failureMessage(error)).toBe(expected);
  });

  it('replaces the root with the heading, the cleaned message and the request', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    document.body.innerHTML = '<div id="root"><p>old</p></div>';
    showStartupFailure(new Error('a < b & c > d'));
    const main = document.querySelector('#root > main') as HTMLElement;
    expect(main.style.padding).toBe('32px');
    expect(main.style.color).toBe('rgb(44, 33, 59)');
    const texts = [...main.children].map((child) => child.textContent);
    expect(texts).toEqual([
      'Orvane could not start',
      'a  b  c  d',
      'Please send this message with a screenshot so it can be fixed.',
    ]);
    expect(main.querySelector('script')).toBeNull();
    expect(console.error).toHaveBeenCalledWith('Orvane startup error', expect.any(Error));
  });

  it('does nothing to the document when there is no root', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    document.body.innerHTML = '<div id="other"></div>';
    showStartupFailure('x');
    expect(document.body.innerHTML).toBe('<div id="other"></div>');
  });
});
