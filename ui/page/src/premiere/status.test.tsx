import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PageContextProvider } from '../core';
import { premiereStatusStore, readPremiereStatus } from './status';
import { usePremiereStatus } from './statusPoll';
import { connectedStatus, premierePage } from './testSupport';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Poll() {
  usePremiereStatus();
  return null;
}

/** The poll mounted alone, with each `premiere_status` answered when the test says. */
function polledPage() {
  const answers: { resolve: (value: unknown) => void; reject: (text: string) => void }[] = [];
  const page = premierePage({
    premiere_status: () => new Promise((resolve, reject) => answers.push({ resolve, reject })),
  });
  const view = render(
    <PageContextProvider value={page.context}>
      <Poll />
    </PageContextProvider>,
  );
  const source = () => premiereStatusStore(page.context).get();
  const calls = () => page.shell.callsOf('premiere_status').length;
  const toast = () => page.context.store.get().toast;
  const setToast = (text: string) => page.context.store.update({ toast: text });
  return { answers, source, calls, toast, setToast, unmount: view.unmount };
}

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe('the Premiere status poll', () => {
  it('asks at once, skips ticks while a call is unanswered, then asks every 1.5 s', async () => {
    const { answers, calls } = polledPage();
    expect(calls()).toBe(1);
    await wait(6000);
    expect(calls()).toBe(1);
    await act(async () => answers[0]!.resolve(connectedStatus()));
    expect(calls()).toBe(1);
    await wait(1500);
    expect(calls()).toBe(2);
  });

  it('keeps the last status through a failure and clears the error with the next answer', async () => {
    const { answers, source } = polledPage();
    await act(async () => answers[0]!.resolve(connectedStatus()));
    expect(source()).toMatchObject({ status: { state: 'Connected' }, error: '' });
    await wait(1500);
    await act(async () => answers[1]!.reject('Permission denied (os error 13)'));
    expect(source()).toMatchObject({ status: { state: 'Connected' }, error: 'Permission denied (os error 13)' });
    await wait(1500);
    await act(async () => answers[2]!.resolve({ ...connectedStatus(), state: 'Reconnect' }));
    expect(source()).toMatchObject({ status: { state: 'Reconnect' }, error: '' });
  });

  it('stops with the frame and drops an answer that comes after', async () => {
    const { answers, source, calls, unmount } = polledPage();
    unmount();
    await act(async () => answers[0]!.resolve(connectedStatus()));
    await wait(6000);
    expect(source().status).toBeNull();
    expect(calls()).toBe(1);
  });

  it('leaves out listed records that are no objects and requests without a text job id', () => {
    const status = readPremiereStatus(connectedStatus([null, 7, { jobId: 42 }, { jobId: 'clip-0001' }], ['done', { jobId: 'story-1' }]));
    expect(status.requests).toEqual([{ jobId: 'clip-0001' }]);
    expect(status.receipts).toEqual([{ jobId: 'story-1' }]);
  });

  it('carries why the paired folder was passed over, and nothing when it was not', () => {
    const problem = 'The paired exchange folder is not used: it belongs to another user.';
    expect(readPremiereStatus({ ...connectedStatus(), folderProblem: problem }).folderProblem).toBe(problem);
    expect(readPremiereStatus({ ...connectedStatus(), folderProblem: null }).folderProblem).toBe('');
  });
});

describe('what the listing passed over', () => {
  const passedOver = (count: number) =>
    `${count} clip requests were passed over: the Premiere bridge folder holds too many files. Remove old files from it, then send the clip again.`;

  it('is told in the toast once for each change, and again after a poll without it', async () => {
    const { answers, calls, toast, setToast } = polledPage();
    const polls: { problem: string | null; toast: string }[] = [
      { problem: passedOver(2), toast: passedOver(2) },
      { problem: passedOver(2), toast: 'Something else.' },
      { problem: passedOver(3), toast: passedOver(3) },
      { problem: null, toast: 'Something else.' },
      { problem: passedOver(3), toast: passedOver(3) },
    ];
    for (const [index, poll] of polls.entries()) {
      if (index > 0) await wait(1500);
      expect(calls()).toBe(index + 1);
      await act(async () => answers[index]!.resolve({ ...connectedStatus(), listingProblem: poll.problem }));
      expect(toast()).toBe(poll.toast);
      act(() => setToast('Something else.'));
    }
  });
});

