import { act, cleanup, render } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../App';
import { settle, testPage } from '../transcription/testSupport';
import { resetNewInterview } from './actions';
import { interviewStore } from './state';

// The Final Cut hand-off's own rule for a drag over the window, read from its style sheet.
function hoverSelector(): string {
  const style = document.createElement('style');
  // Vitest runs from the page's folder.
  style.textContent = readFileSync('src/finalCut/finalCut.css', 'utf8');
  document.head.append(style);
  const rules = Array.from(style.sheet!.cssRules) as CSSStyleRule[];
  style.remove();
  const hover = rules.filter((rule) => rule.selectorText?.includes('.fcp-hover'));
  expect(hover).toHaveLength(1);
  return hover[0]!.selectorText;
}

afterEach(cleanup);

describe('a Final Cut drag over the window outlines every drop field that takes the clip', () => {
  const cases: { place: string; platform: 'recording' | 'final-cut'; dialog: boolean }[] = [
    { place: 'the projects screen', platform: 'recording', dialog: false },
    { place: 'the projects screen', platform: 'final-cut', dialog: false },
    { place: 'the new-interview dialog over it', platform: 'recording', dialog: true },
    { place: 'the new-interview dialog over it', platform: 'final-cut', dialog: true },
  ];
  it.each(cases)('on $place with the $platform platform', async ({ platform, dialog }) => {
    const selector = hoverSelector();
    const page = testPage();
    page.store.update({ platformPreference: { ...page.store.get().platformPreference, completed: true, platform } });
    render(<App context={page.context} />);
    if (dialog) {
      await act(async () => {
        resetNewInterview(page.context);
        interviewStore(page.context).update({ step: 2 });
        await settle();
      });
    }
    const fields = Array.from(document.querySelectorAll('.drop-field'));
    expect(fields.length).toBe(dialog ? 2 : 1);
    expect(fields.filter((field) => field.matches(selector))).toEqual([]);

    await act(async () => page.store.update({ finalCutHover: true }));
    expect(fields.filter((field) => !field.matches(selector))).toEqual([]);
  });
});
