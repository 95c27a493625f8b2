import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../App';
import { createPageContext, PageContextProvider } from '../core';
import { fixedFreshness, memoryStorage, testShell } from '../core/testSupport';
import { PAIRING_ATTENTION, PAIRING_INFORMATION, PAIRING_QUESTION, PremierePairingDialog } from './PremierePairingDialog';
import { openPremierePairing } from './pairing';
import { premierePage } from './testSupport';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const EXCHANGE = '/home/editor/Premiere work/OrvaneExchange';
const pairingUrl = (folder: string | null, request: string | null) => {
  const query = new URLSearchParams();
  if (folder !== null) query.set('folder', folder);
  if (request !== null) query.set('request', request);
  return `orvane://premiere-pairing?${query.toString()}`;
};

/** The whole page with a local bridge whose pending code the test sets, and folder checks that answer a code per request id. */
function renderPairing() {
  let pendingCode: string | null = null;
  const folderCodes: Record<string, string> = { 'req-0001': 'BBBB2222', 'req-0002': 'CCCC3333' };
  const page = premierePage({
    premiere_pairing_status: () => ({ available: true, error: null, paired: false, pendingCode, validation: 'awaiting Premiere HTTP proof' }),
    premiere_folder_pairing_request: (args: Record<string, unknown>) =>
      folderCodes[String(args.request)] ? { code: folderCodes[String(args.request)] } : Promise.reject('The panel exchange folder is unavailable.'),
    premiere_folder_pairing_decide: null,
    premiere_pairing_decide: null,
  });
  render(<App context={page.context} />);
  return {
    ...page,
    setPending: (code: string | null) => (pendingCode = code),
    emit: (url: string) => act(async () => page.shell.emit('premiere-folder-pairing', url)),
  };
}

const wait = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const dialog = () => document.querySelector('.modal-backdrop.premiere-pairing [role="dialog"]');
const heading = () => dialog()?.querySelector('h2')?.textContent ?? null;
const code = () => dialog()?.querySelector('strong')?.textContent ?? null;
const buttons = () => [...(dialog()?.querySelectorAll('button') ?? [])].map((button) => button.textContent);
const alertLine = () => dialog()?.querySelector('[role="alert"]')?.textContent ?? null;
const press = async (name: string) => {
  fireEvent.click(screen.getByRole('button', { name }));
  await wait();
};

describe('the Premiere pairing dialog', () => {
  it('asks about a local code, sends the answer and hides until another code waits', async () => {
    const page = renderPairing();
    await wait();
    expect(dialog()).toBeNull();
    page.setPending('A1B2C3D4');
    await wait(1500);
    expect(heading()).toBe(PAIRING_QUESTION);
    expect(dialog()!.textContent).toContain('Check that code A1B2C3D4 matches the code in your Premiere panel.');
    expect(dialog()!.textContent).toContain(PAIRING_INFORMATION);
    expect(buttons()).toEqual(['Don’t allow', 'Allow connection']);

    await press('Allow connection');
    expect(page.shell.callsOf('premiere_pairing_decide').map((call) => call.args)).toEqual([{ code: 'A1B2C3D4', allow: true }]);
    expect(dialog()).toBeNull();
    page.setPending(null);
    await wait(1500);
    expect(dialog()).toBeNull();
  });

  it('lets a local code that ran out disappear with the next poll', async () => {
    const page = renderPairing();
    page.setPending('A1B2C3D4');
    await wait(1500);
    expect(code()).toBe('A1B2C3D4');
    page.setPending(null);
    await wait(1500);
    expect(dialog()).toBeNull();
  });

  it('shows a folder request before a local one, and the local code once the folder request is decided', async () => {
    const page = renderPairing();
    page.setPending('A1B2C3D4');
    await wait(1500);
    await page.emit(pairingUrl(EXCHANGE, 'req-0001'));
    await wait();
    expect(page.shell.callsOf('premiere_folder_pairing_request').map((call) => call.args)).toEqual([{ folder: EXCHANGE, request: 'req-0001' }]);
    expect(code()).toBe('BBBB2222');

    await press('Don’t allow');
    expect(page.shell.callsOf('premiere_folder_pairing_decide').map((call) => call.args)).toEqual([
      { folder: EXCHANGE, request: 'req-0001', code: 'BBBB2222', allow: false },
    ]);
    expect(page.shell.callsOf('premiere_pairing_decide')).toEqual([]);
    expect(code()).toBe('A1B2C3D4');
  });

  // A payload that is no URL gets the web engine's own words, which differ between engines.
  it.each<[string, string, RegExp]>([
    ['a URL with an empty request', pairingUrl(EXCHANGE, ''), /^Error: Invalid automatic connection request\.$/],
    ['a URL without a folder', pairingUrl(null, 'req-0001'), /^Error: Invalid automatic connection request\.$/],
    ['a payload that is no URL', 'premiere-pairing folder', /^TypeError: ./],
  ])('refuses %s with only Close, calling nothing', async (_, url, text) => {
    const page = renderPairing();
    await wait();
    await page.emit(url);
    await wait();
    expect(heading()).toBe(PAIRING_ATTENTION);
    expect(alertLine()).toMatch(text);
    expect(buttons()).toEqual(['Close']);
    expect(page.shell.callsOf('premiere_folder_pairing_request')).toEqual([]);
    await press('Close');
    expect(dialog()).toBeNull();
  });

  it('reads the query form-encoded', async () => {
    const page = renderPairing();
    await wait();
    await page.emit('orvane://premiere-pairing?folder=%2Fhome%2Feditor%2FPremiere+work%2FOrvaneExchange&request=req-0001');
    await wait();
    expect(page.shell.callsOf('premiere_folder_pairing_request')[0]!.args).toEqual({ folder: EXCHANGE, request: 'req-0001' });
  });

  it('keeps the folder request through a failed decision, so Close offers the same request again', async () => {
    const page = renderPairing();
    await wait();
    await page.emit(pairingUrl(EXCHANGE, 'req-0001'));
    await wait();
    page.shell.fail('premiere_folder_pairing_decide', 'The pairing code no longer matches the panel request.');
    await press('Allow connection');
    expect(heading()).toBe(PAIRING_ATTENTION);
    expect(code()).toBe('BBBB2222');
    expect(alertLine()).toBe('The pairing code no longer matches the panel request.');

    await press('Close');
    expect(heading()).toBe(PAIRING_QUESTION);
    page.shell.answer('premiere_folder_pairing_decide', null);
    await press('Allow connection');
    const decisions = page.shell.callsOf('premiere_folder_pairing_decide').map((call) => call.args);
    expect(decisions).toEqual([decisions[0], decisions[0]]);
    expect(decisions[0]).toEqual({ folder: EXCHANGE, request: 'req-0001', code: 'BBBB2222', allow: true });
    expect(dialog()).toBeNull();
  });

  it('replaces a held request with a second valid one, and keeps it through an invalid one', async () => {
    const page = renderPairing();
    await wait();
    await page.emit(pairingUrl(EXCHANGE, 'req-0001'));
    await page.emit(pairingUrl(EXCHANGE, 'req-0002'));
    await wait();
    expect(code()).toBe('CCCC3333');
    await page.emit(pairingUrl('/tmp/elsewhere', 'req-0009'));
    await wait();
    expect(alertLine()).toBe('The panel exchange folder is unavailable.');
    await press('Close');
    expect(code()).toBe('CCCC3333');
  });

  it('is held back while the editor setup dialog is open, with a URL checked meanwhile waiting for it', async () => {
    const page = renderPairing();
    act(() => page.context.store.update({ editorSetup: { open: true, mode: 'connections', initialPlatform: null } }));
    await wait();
    await page.emit(pairingUrl(EXCHANGE, 'req-0001'));
    await wait();
    expect(page.shell.callsOf('premiere_folder_pairing_request')).toHaveLength(1);
    expect(dialog()).toBeNull();
    act(() => page.context.store.update({ editorSetup: { open: false, mode: 'connections', initialPlatform: null } }));
    expect(code()).toBe('BBBB2222');
    expect(heading()).toBe(PAIRING_QUESTION);
  });

  it('asks the local bridge at once when opened from elsewhere', async () => {
    const page = renderPairing();
    await wait();
    page.setPending('A1B2C3D4');
    await act(async () => openPremierePairing(page.context));
    expect(code()).toBe('A1B2C3D4');
  });

  it('never shows nor polls outside the shell', async () => {
    const shell = testShell(false);
    const context = createPageContext(shell, memoryStorage(), fixedFreshness());
    render(
      <PageContextProvider value={context}>
        <PremierePairingDialog />
      </PageContextProvider>,
    );
    await wait(6000);
    expect(shell.calls).toEqual([]);
    expect(dialog()).toBeNull();
  });
});
