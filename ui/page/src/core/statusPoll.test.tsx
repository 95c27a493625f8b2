import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeShell } from '../shell/fakeShell';
import { createPageContext } from './createPage';
import { PageContextProvider } from './pageContext';
import { useStatusPoll, type StatusPoll } from './statusPoll';
import { fixedFreshness, memoryStorage } from './testSupport';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const INTERVAL_MS = 1000;

/** A poll whose calls the test answers one by one, with what reached the page recorded. */
function scriptedPoll() {
  const calls: { resolve: (value: string) => void; reject: (reason: unknown) => void }[] = [];
  const seen: string[] = [];
  const poll: StatusPoll<string> = {
    intervalMs: INTERVAL_MS,
    ask: () => new Promise<string>((resolve, reject) => calls.push({ resolve, reject })),
    answered: (_context, answer) => seen.push(`answer ${answer}`),
    failed: (_context, error) => seen.push(`failure ${error}`),
  };
  return { poll, calls, seen };
}

function Poll({ poll }: { poll: StatusPoll<string> }) {
  useStatusPoll(poll);
  return null;
}

function mountPoll(insideShell = true) {
  const scripted = scriptedPoll();
  const shell = { ...createFakeShell(), insideShell };
  const context = createPageContext(shell, memoryStorage(), fixedFreshness());
  const view = render(
    <PageContextProvider value={context}>
      <Poll poll={scripted.poll} />
    </PageContextProvider>,
  );
  return { ...scripted, unmount: view.unmount };
}

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe('the status poll', () => {
  it('asks at once, lets ticks pass while a call is unanswered, and asks again after an answer and after a failure', async () => {
    const { calls, seen } = mountPoll();
    expect(calls).toHaveLength(1);
    await wait(INTERVAL_MS * 5);
    expect(calls).toHaveLength(1);

    await act(async () => calls[0]!.resolve('first'));
    expect(calls).toHaveLength(1);
    await wait(INTERVAL_MS);
    expect(calls).toHaveLength(2);

    await act(async () => calls[1]!.reject('Permission denied (os error 13)'));
    await wait(INTERVAL_MS);
    expect(calls).toHaveLength(3);
    await act(async () => calls[2]!.reject(new Error('The bridge stopped.')));
    await wait(INTERVAL_MS);
    expect(calls).toHaveLength(4);

    expect(seen).toEqual(['answer first', 'failure Permission denied (os error 13)', 'failure The bridge stopped.']);
  });

  it('stops with the component and drops an answer that comes after', async () => {
    const { calls, seen, unmount } = mountPoll();
    unmount();
    await act(async () => calls[0]!.resolve('late'));
    await wait(INTERVAL_MS * 5);
    expect(calls).toHaveLength(1);
    expect(seen).toEqual([]);
  });

  it('asks nothing outside the shell', async () => {
    const { calls } = mountPoll(false);
    await wait(INTERVAL_MS * 5);
    expect(calls).toHaveLength(0);
  });
});
