import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { cut, reviewPage, version } from '../review/testSupport';
import { settle } from '../transcription/testSupport';
import { READY_TEXT } from './send';

afterEach(async () => {
  cleanup();
  await settle();
});

const ORIGIN = { clipId: 'clip-1', mediaPath: '/media/Harbour interview.mov', name: 'Harbour interview.mov', projectId: 'resolve-project-1', projectName: 'Docs' };

describe('the "Send to Resolve" button of the review screen', () => {
  it('is there only for an interview from Resolve, first in the version body', async () => {
    await reviewPage({ plans: [version('v-1', 'One', [cut('a', 1)])] });
    expect(screen.queryByRole('button', { name: 'Send to Resolve' })).toBeNull();
    cleanup();
    await reviewPage({ plans: [version('v-1', 'One', [cut('a', 1)])], document: { resolveOrigin: ORIGIN } });
    const body = document.querySelector('.version-body') as HTMLElement;
    const button = within(body).getByRole('button', { name: 'Send to Resolve' });
    expect(button.className).toBe('primary');
    expect(button.compareDocumentPosition(body.querySelector('.read-through')!) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it('is disabled while a passage of the version fails the transcript check', async () => {
    // The end cue comes before the start cue.
    await reviewPage({ plans: [version('v-1', 'One', [cut('a', 1), cut('bad', 4, 3)])], document: { resolveOrigin: ORIGIN } });
    expect(screen.getByRole('button', { name: 'Send to Resolve' })).toHaveProperty('disabled', true);
  });

  it('stages the version, and shows a refusal in the header toast', async () => {
    const page = await reviewPage({ plans: [version('v-1', 'One', [cut('a', 1)])], document: { resolveOrigin: ORIGIN } });
    page.shell.answer('resolve_stage_story', null);
    const send = async () => {
      await act(async () => {
        fireEvent.click(screen.getByRole('button', { name: 'Send to Resolve' }));
        await settle();
      });
    };
    await send();
    expect(page.shell.callsOf('resolve_stage_story')).toHaveLength(1);
    expect(page.store.get().toast).toBe(READY_TEXT);
    page.shell.fail('resolve_stage_story', 'Invalid Resolve job.');
    await send();
    expect(page.store.get().toast).toBe('Invalid Resolve job.');
  });
});
