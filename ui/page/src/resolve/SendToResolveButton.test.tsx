import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { PageContextProvider } from '../core';
import { exportDocument, exportPage, openProjectOf, STORY } from '../export/testSupport';
import { settle } from '../transcription/testSupport';
import { READY_TEXT } from './send';
import { SendToResolveButton } from './SendToResolveButton';

afterEach(cleanup);

const ORIGIN = { clipId: 'clip-1', mediaPath: '/media/Harbour talk.mov', name: 'Harbour talk.mov', projectId: 'resolve-project-1', projectName: 'Docs' };

function renderButton(fromResolve: boolean, blocked = false) {
  const page = exportPage(openProjectOf(exportDocument(fromResolve ? { resolveOrigin: ORIGIN } : {})));
  render(
    <PageContextProvider value={page.context}>
      <SendToResolveButton version={STORY} blocked={blocked} />
    </PageContextProvider>,
  );
  return page;
}

describe('the "Send to Resolve" button', () => {
  it('is there only for an interview from Resolve, and disabled while the version is blocked', () => {
    renderButton(false);
    expect(screen.queryByRole('button', { name: 'Send to Resolve' })).toBeNull();
    cleanup();
    renderButton(true, true);
    const button = screen.getByRole('button', { name: 'Send to Resolve' });
    expect(button.className).toBe('primary');
    expect(button).toHaveProperty('disabled', true);
  });

  it('stages the version, and shows a refusal in the header toast', async () => {
    const { shell, context } = renderButton(true);
    shell.answer('resolve_stage_story', null);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Send to Resolve' }));
      await settle();
    });
    expect(context.store.get().toast).toBe(READY_TEXT);
    shell.fail('resolve_stage_story', 'Invalid Resolve job.');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Send to Resolve' }));
      await settle();
    });
    expect(context.store.get().toast).toBe('Invalid Resolve job.');
  });
});
