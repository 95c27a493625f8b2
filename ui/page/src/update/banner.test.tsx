import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { beginWork, createPageContext, PageContextProvider, type PageContext } from '../core';
import { fixedFreshness, memoryStorage } from '../core/testSupport';
import { createFakeShell, type FakeShell } from '../shell/fakeShell';
import { UPDATER_PROGRESS_EVENT } from '../shell';
import { settle } from '../transcription/testSupport';
import { failureDetail, updateBanner, type UpdateBannerState } from './state';
import { CHECK_DELAY_MS, UpdateBanner } from './UpdateBanner';

const CHECK = 'plugin:updater|check';
const INSTALL = 'plugin:updater|download_and_install';
const OFFER = { version: '0.1.11', currentVersion: '0.1.10', notes: '  Sharper cuts.  ', date: null };

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(async () => {
  vi.useRealTimers();
  cleanup();
  await settle();
  vi.restoreAllMocks();
});

function page(answers: Record<string, unknown> = {}, shell: FakeShell = createFakeShell(answers)) {
  const context = createPageContext(shell, memoryStorage(), fixedFreshness());
  render(
    <PageContextProvider value={context}>
      <UpdateBanner />
    </PageContextProvider>,
  );
  return { shell, context, banner: updateBanner.of(context) };
}

function shown() {
  const aside = document.querySelector('aside.app-update');
  if (!aside) return null;
  return {
    label: aside.getAttribute('aria-label'),
    live: aside.getAttribute('aria-live'),
    heading: aside.querySelector('h2')?.textContent,
    text: aside.querySelector('p')?.textContent,
    buttons: [...aside.querySelectorAll('button')].map((button) => `${button.textContent}/${button.className}`),
    bar: aside.querySelector<HTMLElement>('.app-update-progress > div')?.style.width,
    detail: aside.querySelector('details.app-update-detail')?.textContent ?? null,
  };
}

async function press(name: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name }));
    await settle();
  });
}

/** An install whose answer the test gives. */
function pendingInstall(shell: FakeShell) {
  const pending: { resolve: (value: null) => void; reject: (error: unknown) => void } = {
    resolve: () => {},
    reject: () => {},
  };
  shell.answer(INSTALL, () => new Promise((resolve, reject) => Object.assign(pending, { resolve, reject })));
  return pending;
}

describe('what the banner shows', () => {
  const offer = { version: '0.1.11', notes: 'Sharper cuts.' };
  const cases: { name: string; state: Partial<UpdateBannerState>; expected: Partial<ReturnType<typeof shown>> | null }[] = [
    { name: 'no update', state: {}, expected: null },
    {
      name: 'check failed',
      state: { checkFailed: true },
      expected: {
        label: 'Orvane update check',
        heading: 'Couldn’t check for an update',
        text: 'Your current app is unchanged. Check your connection, then try again.',
        buttons: ['Check again/quiet'],
      },
    },
    { name: 'a repeated check runs', state: { checking: true, update: offer }, expected: null },
    {
      name: 'offer with notes',
      state: { update: { version: '0.1.11', notes: '  Sharper cuts.\n' } },
      expected: {
        label: 'Orvane update',
        live: 'polite',
        heading: 'Orvane 0.1.11 is ready',
        text: 'Sharper cuts.',
        buttons: ['Later/quiet', 'Install update/primary'],
      },
    },
    {
      name: 'offer with blank notes',
      state: { update: { version: '0.1.11', notes: ' \n ' } },
      expected: { text: 'A tested update is ready to install.' },
    },
    {
      name: 'offer without notes',
      state: { update: { version: '0.1.11', notes: null } },
      expected: { text: 'A tested update is ready to install.' },
    },
    {
      name: 'downloading with a known length',
      state: { update: offer, phase: 'downloading', downloaded: 425, total: 1000 },
      expected: {
        heading: 'Downloading update · 43%',
        text: 'You can keep reading while this downloads. Installation starts once it has finished.',
        buttons: [],
        bar: '43%',
      },
    },
    {
      name: 'downloading, length not announced',
      state: { update: offer, phase: 'downloading', downloaded: 425, total: null },
      expected: { heading: 'Downloading update…', bar: '' },
    },
    {
      name: 'downloading, announced length 0',
      state: { update: offer, phase: 'downloading', downloaded: 425, total: 0 },
      expected: { heading: 'Downloading update…', bar: '' },
    },
    {
      name: 'more received than announced',
      state: { update: offer, phase: 'downloading', downloaded: 1500, total: 1000 },
      expected: { heading: 'Downloading update · 100%', bar: '100%' },
    },
    {
      name: 'installed',
      state: { update: offer, phase: 'installed' },
      expected: { heading: 'Update installed', text: 'Restart Orvane to use version 0.1.11.', buttons: ['Restart now/primary'] },
    },
    {
      name: 'failed with a detail',
      state: { update: offer, phase: 'failed', detail: 'The downloaded update does not match its signature.' },
      expected: {
        heading: 'Couldn’t install the update',
        text: 'Your current app is unchanged. Try again, or open Update details and send us the message there.',
        buttons: ['Try again/quiet', 'Later/quiet'],
        detail: 'Update detailsThe downloaded update does not match its signature.',
      },
    },
    { name: 'failed without a detail', state: { update: offer, phase: 'failed', detail: '' }, expected: { detail: null } },
  ];
  it.each(cases)('$name', ({ state, expected }) => {
    const { banner } = page();
    act(() => banner.update(state));
    if (expected === null) expect(shown()).toBeNull();
    else expect(shown()).toMatchObject(expected);
  });

  it('keeps the update details collapsed until opened', () => {
    const { banner } = page();
    act(() => banner.update({ update: { version: '0.1.11', notes: null }, phase: 'failed', detail: 'x' }));
    expect(document.querySelector<HTMLDetailsElement>('details.app-update-detail')!.open).toBe(false);
  });
});

describe('the check', () => {
  it('runs once, 2.5 s after the banner is mounted, and never outside the shell', async () => {
    vi.useFakeTimers();
    const { shell } = page({ [CHECK]: OFFER });
    await act(async () => vi.advanceTimersByTimeAsync(CHECK_DELAY_MS - 1));
    expect(shell.callsOf(CHECK)).toHaveLength(0);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(shell.callsOf(CHECK)).toEqual([{ command: CHECK, args: { timeout: 12000 } }]);
    await act(async () => vi.advanceTimersByTimeAsync(60 * 60 * 1000));
    expect(shell.callsOf(CHECK)).toHaveLength(1);
    expect(shown()?.heading).toBe('Orvane 0.1.11 is ready');
    cleanup();

    const outside = { ...createFakeShell({ [CHECK]: OFFER }), insideShell: false };
    const calls = vi.spyOn(outside, 'invoke');
    page({}, outside);
    await act(async () => vi.advanceTimersByTimeAsync(60 * 1000));
    expect(calls).not.toHaveBeenCalled();
    expect(shown()).toBeNull();
  });

  it('offers "Check again" after a failure, shows nothing while it runs, and the offer it finds', async () => {
    const { shell, banner, context } = page();
    shell.fail(CHECK, 'The download from https://updates.example/updates/tester.json failed: timed out');
    const { checkAgain } = await import('./state');
    await act(async () => {
      await checkAgain(context);
    });
    expect(shown()?.heading).toBe('Couldn’t check for an update');
    expect(console.error).toHaveBeenCalledWith('Orvane update check failed', expect.anything());

    let answer: (value: unknown) => void = () => {};
    shell.answer(CHECK, () => new Promise((resolve) => (answer = resolve)));
    await press('Check again');
    expect(banner.get()).toMatchObject({ checking: true, checkFailed: false });
    expect(shown()).toBeNull();
    await act(async () => {
      answer(OFFER);
      await settle();
    });
    expect(shown()?.heading).toBe('Orvane 0.1.11 is ready');
  });

  it('finding nothing leaves the banner empty', async () => {
    const { context } = page({ [CHECK]: null });
    const { checkAgain } = await import('./state');
    await act(async () => checkAgain(context));
    expect(shown()).toBeNull();
  });
});

describe('the install', () => {
  async function offered(context: PageContext) {
    const { checkAgain } = await import('./state');
    await act(async () => checkAgain(context));
  }

  it('adds the reported chunks to the announced length, then offers the restart', async () => {
    const { shell, context } = page({ [CHECK]: OFFER, 'plugin:process|restart': null });
    await offered(context);
    const install = pendingInstall(shell);
    await press('Install update');
    expect(shown()?.heading).toBe('Downloading update…');
    act(() => shell.emit(UPDATER_PROGRESS_EVENT, { event: 'Started', data: { contentLength: 2000 } }));
    act(() => shell.emit(UPDATER_PROGRESS_EVENT, { event: 'Progress', data: { chunkLength: 500 } }));
    act(() => shell.emit(UPDATER_PROGRESS_EVENT, { event: 'Progress', data: { chunkLength: 490 } }));
    act(() => shell.emit(UPDATER_PROGRESS_EVENT, { event: 'Progress', data: { chunkLength: 'lots' } }));
    expect(shown()).toMatchObject({ heading: 'Downloading update · 50%', bar: '50%' });
    act(() => shell.emit(UPDATER_PROGRESS_EVENT, { event: 'Finished' }));
    await act(async () => {
      install.resolve(null);
      await settle();
    });
    expect(shell.listenerCount(UPDATER_PROGRESS_EVENT)).toBe(0);
    expect(shown()?.heading).toBe('Update installed');
    await press('Restart now');
    expect(shell.callsOf('plugin:process|restart')).toHaveLength(1);
  });

  it('a failure shows the cleaned message; "Try again" offers it again and "Later" forgets it for the run', async () => {
    const { shell, context } = page({ [CHECK]: OFFER });
    await offered(context);
    shell.fail(INSTALL, 'The download from HTTPS://Updates.Example/pkg/orvane.tar.gz failed: HTTP 404');
    await press('Install update');
    expect(shown()).toMatchObject({
      heading: 'Couldn’t install the update',
      detail: 'Update detailsThe download from [update address] failed: HTTP 404',
    });
    expect(console.error).toHaveBeenCalledWith('Orvane update install failed', expect.anything());
    await press('Try again');
    expect(shown()?.heading).toBe('Orvane 0.1.11 is ready');
    await press('Install update');
    await press('Later');
    expect(shown()).toBeNull();
    expect(shell.callsOf(INSTALL)).toHaveLength(2);
  });

  it('is hidden while the page is busy, the download going on, and shows the phase reached afterwards', async () => {
    const { shell, context } = page({ [CHECK]: OFFER });
    await offered(context);
    const install = pendingInstall(shell);
    await press('Install update');
    // A transcription of a project that is not open, then the Transcriber tool.
    let endTranscription = () => {};
    act(() => void (endTranscription = beginWork(context, 'transcription')));
    expect(shown()).toBeNull();
    let endTool = () => {};
    act(() => void (endTool = beginWork(context, 'transcriber-tool')));
    act(() => endTranscription());
    expect(shown()).toBeNull();
    act(() => shell.emit(UPDATER_PROGRESS_EVENT, { event: 'Started', data: { contentLength: null } }));
    await act(async () => {
      install.resolve(null);
      await settle();
    });
    expect(shown()).toBeNull();
    act(() => endTool());
    expect(shown()?.heading).toBe('Update installed');
  });

  it('starting an install while busy is ignored', async () => {
    const { shell, context } = page({ [CHECK]: OFFER, [INSTALL]: null });
    await offered(context);
    const { installUpdate } = await import('./state');
    const end = beginWork(context, 'export');
    await act(async () => installUpdate(context));
    end();
    expect(shell.callsOf(INSTALL)).toHaveLength(0);
    expect(updateBanner.of(context).get().phase).toBe('idle');
  });
});

describe('the failure detail', () => {
  it.each([
    ['an error object gives its message', new Error('Disk full.'), 'Disk full.'],
    ['a text stays a text', 'Disk full.', 'Disk full.'],
    ['addresses of either scheme and any case', 'at http://a.example/x and HtTpS://b.example/y?z=1, then', 'at [update address] and [update address] then'],
    ['an address ends at the first blank', 'see https://a.example/x\tnext', 'see [update address]\tnext'],
    ['cut to 360 characters after the replacement', `${'x'.repeat(350)} https://${'a'.repeat(400)} tail`, `${'x'.repeat(350)} [update a`],
  ])('%s', (_name, error, expected) => {
    expect(failureDetail(error)).toBe(expected);
  });
});
