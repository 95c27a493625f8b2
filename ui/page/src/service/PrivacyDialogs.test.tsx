import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '../core/testSupport';
import type { ServiceCredential } from './credential';
import { PrivacyDataDialog } from './PrivacyDataDialog';
import { PrivacyNotice } from './PrivacyNotice';
import { scriptFetch, type ScriptedAnswer } from './scriptedFetch';
import { readUsageQueue, writeUsageQueue } from './usage';

const queued = [{ id: 'e1', name: 'platform_selected', at: '2026-01-01T00:00:00.000Z', data: { platform: 'premiere' } }];

function renderDataDialog(credential: ServiceCredential | null, answer: ScriptedAnswer = { body: {} }) {
  const fetched = scriptFetch([answer]);
  const props = {
    onClose: vi.fn(),
    onCredentialChange: vi.fn(),
    onToast: vi.fn(),
    onReadNotice: vi.fn(),
  };
  render(<PrivacyDataDialog open storage={storage} credential={credential} {...props} />);
  const box = screen.getByRole('checkbox', { name: 'Share usage and performance data' });
  return { ...props, ...fetched, box: box as HTMLInputElement };
}

let storage: Storage;

beforeEach(() => {
  storage = memoryStorage();
  vi.stubEnv('VITE_ORVANE_SERVICE_URL', 'http://127.0.0.1:9');
});
afterEach(() => {
  cleanup();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe('PrivacyDataDialog', () => {
  it.each([
    ['a sharing credential', { token: 't', analyticsConsent: true }, true],
    ['a credential that does not share', { token: 't', analyticsConsent: false }, false],
    ['no credential', null, false],
  ])('with %s the box shows %s', (_name, credential, ticked) => {
    expect(renderDataDialog(credential).box.checked).toBe(ticked);
  });

  it('without a credential a click changes nothing and sends nothing', () => {
    const dialog = renderDataDialog(null);
    fireEvent.click(dialog.box);
    expect(dialog.box.checked).toBe(false);
    expect(dialog.calls).toHaveLength(0);
    expect(dialog.onCredentialChange).not.toHaveBeenCalled();
  });

  it('unticking sends the choice, hands on the recorded credential and clears the queue', async () => {
    writeUsageQueue(storage, queued);
    const dialog = renderDataDialog({ token: 't', analyticsConsent: true }, { body: { analyticsConsent: false } });
    fireEvent.click(dialog.box);
    await vi.waitFor(() => expect(dialog.onCredentialChange).toHaveBeenCalledWith({ token: 't', analyticsConsent: false }));
    expect(dialog.calls[0]?.body).toBe('{"analyticsConsent":false}');
    expect(readUsageQueue(storage)).toEqual([]);
  });

  it('a failed change goes to the toast and leaves box and queue as they were', async () => {
    writeUsageQueue(storage, queued);
    const dialog = renderDataDialog({ token: 't', analyticsConsent: true }, { networkError: 'Load failed' });
    fireEvent.click(dialog.box);
    await vi.waitFor(() => expect(dialog.onToast).toHaveBeenCalledWith('Load failed'));
    expect(dialog.box.checked).toBe(true);
    expect(dialog.onCredentialChange).not.toHaveBeenCalled();
    expect(readUsageQueue(storage)).toEqual(queued);
  });

  it('opens the notice from its quiet button and closes only through "×"', () => {
    const dialog = renderDataDialog(null);
    fireEvent.click(screen.getByRole('button', { name: 'Read privacy notice' }));
    expect(dialog.onReadNotice).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(dialog.onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(dialog.onClose).toHaveBeenCalledTimes(1);
  });

  it('renders nothing while closed', () => {
    const { container } = render(
      <PrivacyDataDialog open={false} storage={storage} credential={null} onClose={vi.fn()} onCredentialChange={vi.fn()} onToast={vi.fn()} onReadNotice={vi.fn()} />,
    );
    expect(container.innerHTML).toBe('');
  });
});

describe('PrivacyNotice', () => {
  it('is labelled by its title and shows the documents’ version and the computer wording', () => {
    render(<PrivacyNotice open onClose={vi.fn()} />);
    const notice = screen.getByRole('dialog', { name: 'Privacy notice' });
    expect(notice.textContent).toContain('Orvane demo · demo-2026-09-20');
    expect(notice.textContent).toContain('broad computer hardware details');
    expect(notice.textContent).not.toContain('Mac');
    expect(Array.from(notice.querySelectorAll('strong'), (lead) => lead.textContent)).toEqual([
      'Controller and contact:',
      'Required service data:',
      'AI editing:',
      'Optional usage data:',
    ]);
  });

  it.each([
    ['a press on the backdrop', (notice: HTMLElement) => fireEvent.mouseDown(notice.parentElement!), 1],
    ['a press inside the notice', (notice: HTMLElement) => fireEvent.mouseDown(notice), 0],
    ['"×"', () => fireEvent.click(screen.getByRole('button', { name: 'Close' })), 1],
    ['"Done"', () => fireEvent.click(screen.getByRole('button', { name: 'Done' })), 1],
  ])('%s closes it %i times', (_name, act, closes) => {
    const onClose = vi.fn();
    render(<PrivacyNotice open onClose={onClose} />);
    act(screen.getByRole('dialog'));
    expect(onClose).toHaveBeenCalledTimes(closes);
  });
});
