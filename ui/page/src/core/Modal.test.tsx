import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Modal } from './Modal';

afterEach(cleanup);

function renderModal(backdropCloses?: 'click' | 'press', closeLabel?: string) {
  const onClose = vi.fn();
  render(
    <Modal className="settings" labelledBy="heading" onClose={onClose} backdropCloses={backdropCloses} closeLabel={closeLabel}>
      <h2 id="heading">Settings</h2>
    </Modal>,
  );
  const dialog = screen.getByRole('dialog', { name: 'Settings' });
  return { onClose, dialog, backdrop: dialog.parentElement! };
}

describe('Modal', () => {
  it.each([
    { closesOn: undefined, event: 'click', on: 'backdrop', closes: 0 },
    { closesOn: undefined, event: 'mouseDown', on: 'backdrop', closes: 0 },
    { closesOn: 'click', event: 'click', on: 'backdrop', closes: 1 },
    { closesOn: 'click', event: 'mouseDown', on: 'backdrop', closes: 0 },
    { closesOn: 'click', event: 'click', on: 'dialog', closes: 0 },
    { closesOn: 'press', event: 'mouseDown', on: 'backdrop', closes: 1 },
    { closesOn: 'press', event: 'mouseDown', on: 'dialog', closes: 0 },
  ] as const)('closing on a backdrop $closesOn: a $event on the $on closes it $closes times', ({ closesOn, event, on, closes }) => {
    const modal = renderModal(closesOn);
    fireEvent[event](on === 'backdrop' ? modal.backdrop : modal.dialog);
    expect(modal.onClose).toHaveBeenCalledTimes(closes);
  });

  it('has a "×" only when it is given its name, and that button closes it', () => {
    expect(renderModal().dialog.querySelector('button')).toBeNull();
    cleanup();
    const modal = renderModal(undefined, 'Close Transcriber Orvane');
    fireEvent.click(screen.getByRole('button', { name: 'Close Transcriber Orvane' }));
    expect(modal.onClose).toHaveBeenCalledTimes(1);
    expect(modal.dialog.getAttribute('aria-modal')).toBe('true');
    expect(modal.backdrop.className).toBe('modal-backdrop');
  });
});
