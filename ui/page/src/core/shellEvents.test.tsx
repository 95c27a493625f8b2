import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createFakeShell } from '../shell/fakeShell';
import { createPageContext } from './createPage';
import { PageContextProvider } from './pageContext';
import { readPayloads, useShellEvent, type ShellListening } from './shellEvents';
import { fixedFreshness, memoryStorage } from './testSupport';
import * as valid from './validate';

afterEach(cleanup);

// A module's listening: its payloads read by their validator, the refused ones dropped.
const listenToProgress: ShellListening<{ percent: number }> = (shell, handler) =>
  shell.listen('render-progress', readPayloads(valid.objectOnly({ percent: valid.number }), handler));

function Listener({ handler, active }: { handler: (payload: unknown) => void; active: boolean }) {
  useShellEvent(listenToProgress, handler, active);
  return null;
}

function renderListener(handler: (payload: unknown) => void, active = true) {
  const shell = createFakeShell();
  const context = createPageContext(shell, memoryStorage(), fixedFreshness());
  const view = render(
    <PageContextProvider value={context}>
      <Listener handler={handler} active={active} />
    </PageContextProvider>,
  );
  const rerender = (next: (payload: unknown) => void, nextActive = active) =>
    view.rerender(
      <PageContextProvider value={context}>
        <Listener handler={next} active={nextActive} />
      </PageContextProvider>,
    );
  return { shell, view, rerender };
}

describe('useShellEvent', () => {
  it('delivers to the latest handler through one listener, and stops it when no longer active', async () => {
    const first = vi.fn();
    const latest = vi.fn();
    const { shell, rerender } = renderListener(first);
    await act(async () => {});
    rerender(latest);
    await act(async () => {});
    shell.emit('render-progress', { percent: 40 });
    shell.emit('render-progress', { percent: 'forty' });
    shell.emit('render-progress', null);
    expect(shell.listenerCount('render-progress')).toBe(1);
    expect(first).not.toHaveBeenCalled();
    expect(latest.mock.calls).toEqual([[{ percent: 40 }]]);

    rerender(latest, false);
    await act(async () => {});
    expect(shell.listenerCount('render-progress')).toBe(0);
  });

  it('a listener given up before the shell registered it is stopped once the shell answers', async () => {
    const { shell, view } = renderListener(vi.fn());
    view.unmount();
    await act(async () => {});
    expect(shell.listenerCount('render-progress')).toBe(0);
  });
});
