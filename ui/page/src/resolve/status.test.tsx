import { act, cleanup } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { settle } from '../transcription/testSupport';
import { resolveStore } from './status';
import { firstPoll, later, nextPoll, renderResolvePage } from './testSupport';
import { NEEDS_ATTENTION_LEAD, TIMELINE_CREATED_TEXT } from './toasts';

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await settle();
});

const JOB = '0123456789abcdef0123456789abcdef';

describe('the Resolve status poll', () => {
  it('asks at once and every 2 s, and starts no poll while the last is unanswered', async () => {
    const page = renderResolvePage();
    await firstPoll();
    const store = resolveStore(page.context);
    expect(store.get()).toMatchObject({ status: { state: 'Connected', installed: true }, error: '' });
    await nextPoll();
    expect(page.shell.callsOf('resolve_status')).toHaveLength(2);

    const slow = later<unknown>();
    page.shell.answer('resolve_status', () => slow.promise);
    await nextPoll();
    await nextPoll();
    await nextPoll();
    expect(page.shell.callsOf('resolve_status')).toHaveLength(3);

    // The late answer replaces the status; the next tick polls again.
    await act(async () => {
      slow.resolve({ state: 'RestartRequired', installed: true, helperInstalled: true, requests: 'odd' });
      await settle();
    });
    expect(store.get()).toMatchObject({ status: { state: 'RestartRequired', requests: [] }, error: '' });
    page.shell.fail('resolve_status', 'Your home folder is unavailable.');
    await nextPoll();
    expect(page.shell.callsOf('resolve_status')).toHaveLength(4);
    expect(store.get()).toMatchObject({ status: { state: 'RestartRequired' }, error: 'Your home folder is unavailable.' });

    // A failed poll does not hold the next one back either.
    await nextPoll();
    expect(page.shell.callsOf('resolve_status')).toHaveLength(5);
  });

  it('stops with the page, and drops what answers after', async () => {
    const page = renderResolvePage();
    await firstPoll();
    const slow = later<unknown>();
    page.shell.answer('resolve_status', () => slow.promise);
    await nextPoll();
    cleanup();
    await act(async () => {
      slow.resolve({ state: 'RestartRequired' });
      vi.advanceTimersByTime(10_000);
      await settle();
    });
    expect(page.shell.callsOf('resolve_status')).toHaveLength(2);
    expect(resolveStore(page.context).get().status?.state).toBe('Connected');
  });
});

describe('the receipt toast', () => {
  it('a receipt listed with its event shows the receipt, not the event', async () => {
    const page = renderResolvePage();
    await firstPoll();
    act(() => page.store.update({ pendingResolveJob: JOB }));
    page.folder.receipts.push({ jobId: JOB, state: 'complete', message: 'Timeline created' });
    page.folder.events.push({ protocol: 1, kind: 'timeline', message: 'Timeline created.', jobId: JOB, updatedAt: 1718000300 });
    await nextPoll();
    expect(page.store.get().toast).toBe(TIMELINE_CREATED_TEXT);
  });

  const receipts: { name: string; receipts: unknown[]; toast: string | null }[] = [
    { name: 'a complete receipt', receipts: [{ jobId: JOB, state: 'complete', message: '' }], toast: TIMELINE_CREATED_TEXT },
    {
      name: 'a failed receipt',
      receipts: [{ jobId: JOB, state: 'failed', message: 'Resolve could not import the staged timeline.' }],
      toast: `${NEEDS_ATTENTION_LEAD}Resolve could not import the staged timeline.`,
    },
    {
      name: 'odd records before the receipt',
      receipts: [null, [JOB], { jobId: 'fedcba9876543210fedcba9876543210', state: 'complete' }, { jobId: JOB, state: 'complete' }],
      toast: TIMELINE_CREATED_TEXT,
    },
    { name: 'only another job’s receipt', receipts: [{ jobId: 'fedcba9876543210fedcba9876543210', state: 'complete' }], toast: null },
  ];
  it.each(receipts)('$name', async ({ receipts: listed, toast }) => {
    const page = renderResolvePage({ folder: { receipts: listed } });
    await firstPoll();
    expect(page.store.get().toast).toBe('');
    act(() => page.store.update({ pendingResolveJob: JOB }));
    await act(settle);
    expect(page.store.get().toast).toBe(toast ?? '');
    expect(page.store.get().pendingResolveJob).toBe(toast ? null : JOB);

    // Reported once: later polls that still list the receipt show nothing more.
    act(() => page.store.update({ toast: 'Something else.' }));
    await nextPoll();
    await nextPoll();
    expect(page.store.get().toast).toBe('Something else.');
  });
});

describe('the event toast', () => {
  const event = (updatedAt: unknown, message: string) => ({ protocol: 1, kind: 'sent', message, jobId: '', updatedAt });

  it('shows the newest event once, and later only an event newer than it', async () => {
    const page = renderResolvePage({ folder: { events: [event(1718000000, 'Older.'), event(1718000100, 'Clip sent to Orvane.')] } });
    await firstPoll();
    expect(page.store.get().toast).toBe('Clip sent to Orvane.');

    act(() => page.store.update({ toast: '' }));
    page.folder.events.push(event(1718000100, 'Same second.'));
    await nextPoll();
    await nextPoll();
    expect(page.store.get().toast).toBe('');

    page.folder.events.push(event(1718000200, 'Timeline created.'));
    await nextPoll();
    expect(page.store.get().toast).toBe('Timeline created.');
  });

  it.each([
    ['without a time', [event(undefined, 'No time.')]],
    ['at time 0', [event(0, 'Zero.')]],
    ['with a time as text', [event('1718000000', 'Text.')]],
  ])('shows nothing for a newest event %s', async (_name, events) => {
    const page = renderResolvePage({ folder: { events } });
    await firstPoll();
    expect(page.store.get().toast).toBe('');
  });

  it('passes over records that are not objects at the end of the list', async () => {
    const page = renderResolvePage({ folder: { events: [event(1718000000, 'Clip sent to Orvane.'), null, 7] } });
    await firstPoll();
    expect(page.store.get().toast).toBe('Clip sent to Orvane.');
  });
});

describe('the toast of what the listing passed over', () => {
  const passedOver = (count: number) =>
    `${count} clip requests were passed over: the Resolve bridge folder holds too many files. Remove old files from it, then send the clip again.`;

  it('is told once for each change, and again after a poll without it', async () => {
    const page = renderResolvePage({ folder: { listingProblem: passedOver(2) } });
    await firstPoll();
    expect(page.store.get().toast).toBe(passedOver(2));
    const polls: { problem: string | null; toast: string }[] = [
      { problem: passedOver(2), toast: 'Something else.' },
      { problem: passedOver(3), toast: passedOver(3) },
      { problem: null, toast: 'Something else.' },
      { problem: passedOver(3), toast: passedOver(3) },
    ];
    for (const poll of polls) {
      act(() => page.store.update({ toast: 'Something else.' }));
      page.folder.listingProblem = poll.problem;
      await nextPoll();
      expect(page.store.get().toast).toBe(poll.toast);
    }
  });

  it('covers the event toast of the same answer rather than being covered by it', async () => {
    const page = renderResolvePage({
      folder: {
        events: [{ protocol: 1, kind: 'sent', message: 'Clip sent to Orvane.', jobId: '', updatedAt: 1718000000 }],
        listingProblem: passedOver(1).replace('requests were', 'request was'),
      },
    });
    await firstPoll();
    expect(page.store.get().toast).toBe(
      '1 clip request was passed over: the Resolve bridge folder holds too many files. Remove old files from it, then send the clip again.',
    );
  });
});

