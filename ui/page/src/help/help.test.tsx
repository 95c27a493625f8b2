import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from '../App';
import { createPageContext, PERSONALISATION_KEY } from '../core';
import { fixedFreshness, memoryStorage, testShell } from '../core/testSupport';
import { settle } from '../transcription/testSupport';
import { GettingStarted, type GettingStartedProps } from './GettingStarted';
import { HELP_TOPICS } from './topics';

afterEach(async () => {
  cleanup();
  await settle();
});

function renderPage(stored: Record<string, string> = {}) {
  const storage = memoryStorage(stored);
  const context = createPageContext(testShell(true, { transcription_status: () => ({ modelInstalled: true }) }), storage, fixedFreshness());
  render(<App context={context} />);
  return { context, storage, store: context.store };
}

const help = () => screen.getByRole('dialog', { name: 'Make a story from an interview.' });
const topics = () => [...help().querySelectorAll<HTMLDetailsElement>('details.app-help-topic')];

describe('the help dialog', () => {
  it('lists the eleven topics in order, the first open, with the Linux wording', () => {
    const { store } = renderPage({ [PERSONALISATION_KEY]: '{"version":1,"completed":true,"platforms":["premiere"],"sources":[]}' });
    act(() => store.update({ helpOpen: true }));
    expect(help().querySelector('.app-help-eyebrow')?.textContent).toBe('Help & how it works');
    expect(topics().map((topic) => topic.querySelector('summary strong')?.textContent)).toEqual(HELP_TOPICS.map((t) => t.title));
    expect(topics()).toHaveLength(11);
    expect(topics().map((topic) => topic.open)).toEqual([true, ...Array(10).fill(false)]);
    expect(topics()[9]!.querySelector('summary small')?.textContent).toBe('Your recording stays on your computer.');
    expect(help().textContent).not.toMatch(/Mac\b/);

    const path = [...topics()[0]!.querySelectorAll('ol.app-help-path li')].map((step) => [
      step.querySelector('b')?.textContent,
      step.querySelector('strong')?.textContent,
    ]);
    expect(path).toEqual([
      ['1', 'Create an interview'],
      ['2', 'Describe the story'],
      ['3', 'Review the passages'],
      ['4', 'Take it to your editor'],
    ]);
    // Bold pieces sit inside the paragraph, joined with nothing between them.
    const resolve = topics()[7]!.querySelector('.app-help-answer p')!;
    expect(resolve.innerHTML).toBe(
      'Connect Resolve from <b>Menu → Editing platforms &amp; connections</b>. Choose <b>Set up Resolve</b>, restart Resolve, then run <b>Workspace → Scripts → Orvane → 03 Check connection</b>.',
    );
  });

  it('closes by "×" or a press on the backdrop, not a press inside, and reopens with only the first topic open', () => {
    const { store } = renderPage({ [PERSONALISATION_KEY]: '{"version":1,"completed":true,"platforms":[],"sources":[]}' });
    act(() => store.update({ helpOpen: true }));
    const third = topics()[2]!;
    act(() => {
      third.open = true;
      fireEvent(third, new Event('toggle'));
    });
    fireEvent.mouseDown(help());
    expect(store.get().helpOpen).toBe(true);
    fireEvent.mouseDown(help().parentElement!);
    expect(store.get().helpOpen).toBe(false);

    act(() => store.update({ helpOpen: true }));
    expect(topics().map((topic) => topic.open).slice(0, 3)).toEqual([true, false, false]);
    fireEvent.click(within(help()).getByRole('button', { name: 'Close help' }));
    expect(store.get().helpOpen).toBe(false);
  });
});

describe('Getting started', () => {
  function wizard(props: Partial<GettingStartedProps> = {}) {
    const calls = { download: vi.fn(), connect: vi.fn(), done: vi.fn() };
    render(<GettingStarted welcomeName="Mara" {...calls} {...props} />);
    return calls;
  }
  const eyebrow = () => document.querySelector('.personalisation .eyebrow')?.textContent;
  const heading = () => document.querySelector('.personalisation h2')?.textContent;
  const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

  it('counts four steps while an editor is chosen and three otherwise', () => {
    wizard();
    expect([eyebrow(), heading()]).toEqual(['Getting started · 1 of 3', 'Welcome, Mara']);
    press('Continue');
    expect([eyebrow(), heading()]).toEqual(['Getting started · 2 of 3', 'Where do you edit?']);
    press('Final Cut Pro');
    press('Premiere Pro');
    expect(eyebrow()).toBe('Getting started · 2 of 4');
    expect(screen.getByRole('button', { name: 'Final Cut Pro' }).className).toBe('selected');
    press('Final Cut Pro');
    press('Premiere Pro');
    expect(eyebrow()).toBe('Getting started · 2 of 3');
    expect(screen.getByRole('button', { name: 'Final Cut Pro' }).className).toBe('');
  });

  it('sets up the chosen editors in the order chosen; "Back" keeps the choices', () => {
    const { connect, done } = wizard();
    press('Continue');
    press('DaVinci Resolve');
    press('Premiere Pro');
    press('Continue');
    press('Back');
    expect(screen.getByRole('button', { name: 'DaVinci Resolve' }).className).toBe('selected');
    press('Continue');
    press('Continue');
    expect([eyebrow(), heading()]).toEqual(['Getting started · 4 of 4', 'Connect your editors']);
    const setups = [...document.querySelectorAll('.setup-summary button')].map((button) => button.textContent);
    expect(setups).toEqual(['DaVinci Resolve · Set up', 'Premiere Pro · Set up']);
    press('Premiere Pro · Set up');
    expect(connect).toHaveBeenCalledWith('premiere');
    expect(heading()).toBe('Connect your editors');
    press('Finish');
    expect(done).toHaveBeenCalledWith(['davinci-resolve', 'premiere'], []);
  });

  it.each([
    { name: 'Continue on step 3 with video asks for the download once per press', sources: ['Video'], presses: ['Continue', 'Back', 'Continue', 'Finish'], downloads: 2 },
    { name: 'Finish on step 3 with audio asks for it', sources: ['Audio'], presses: ['Finish'], downloads: 1 },
    { name: 'subtitles alone never ask for it', sources: ['Subtitles'], presses: ['Finish'], downloads: 0 },
    { name: '"Skip for now" on step 3 does not ask for it', sources: ['Video', 'Audio'], presses: ['Skip for now'], downloads: 0 },
  ])('$name', ({ sources, presses, downloads }) => {
    const editorChosen = presses.includes('Back');
    const { download, done } = wizard();
    press('Continue');
    if (editorChosen) press('Premiere Pro');
    press('Continue');
    for (const source of sources) press(source);
    for (const name of presses) press(name);
    expect(download).toHaveBeenCalledTimes(downloads);
    expect(done).toHaveBeenCalledTimes(1);
    if (!editorChosen) expect(done.mock.calls[0]![0]).toEqual(['recording']);
  });

  it('"Skip for now" on the first step ends with "recording" and nothing chosen', () => {
    const { done, download } = wizard();
    expect(screen.queryByRole('button', { name: 'Back' })).toBeNull();
    press('Skip for now');
    expect(done).toHaveBeenCalledWith(['recording'], []);
    expect(download).not.toHaveBeenCalled();
  });

  it('finishing stores the answers, and a page opened over them does not open Getting started again', async () => {
    const first = renderPage();
    expect(screen.getByRole('heading', { name: 'Welcome, there' })).toBeTruthy();
    press('Continue');
    press('Premiere Pro');
    press('Continue');
    press('Subtitles');
    press('Continue');
    await act(async () => {
      press('Finish');
      await settle();
    });
    expect(first.storage.getItem(PERSONALISATION_KEY)).toBe(
      '{"version":1,"completed":true,"platforms":["premiere"],"sources":["subtitles"]}',
    );
    expect(document.querySelector('.personalisation')).toBeNull();
    cleanup();

    const again = renderPage({ [PERSONALISATION_KEY]: first.storage.getItem(PERSONALISATION_KEY)! });
    await act(settle);
    expect(again.store.get().gettingStartedOpen).toBe(false);
    expect(document.querySelector('.personalisation')).toBeNull();
  });

  it.each([
    { installed: false, downloads: 1 },
    { installed: true, downloads: 0 },
  ])('the page downloads the selected speech model for recordings only when it is not installed ($installed)', async ({ installed, downloads }) => {
    const storage = memoryStorage();
    const shell = testShell(true, { transcription_status: () => ({ modelInstalled: installed }), install_whisper_model: () => null });
    render(<App context={createPageContext(shell, storage, fixedFreshness())} />);
    await act(settle);
    press('Continue');
    press('Continue');
    press('Video');
    await act(async () => {
      press('Finish');
      await settle();
    });
    expect(shell.calls.filter((call) => call.operation === 'install_whisper_model')).toHaveLength(downloads);
  });
});
