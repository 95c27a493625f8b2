// Reordering by drag: a press on a passage's handle starts it, the passage item under the
// pointer becomes the drop target, and the release moves the passage there.
import type { PointerEvent as ReactPointerEvent } from 'react';
import type { PageContext } from '../core';
import { movePassage } from './edits';
import { passagesState } from './state';

export const PASSAGE_ID_ATTRIBUTE = 'data-passage-id';

/** The passage item at the pointer: the element there or its nearest ancestor with a passage id. */
function passageAt(event: PointerEvent): string | null {
  const under = typeof document.elementFromPoint === 'function' ? document.elementFromPoint(event.clientX, event.clientY) : null;
  const element = under ?? (event.target instanceof Element ? event.target : null);
  return element?.closest(`[${PASSAGE_ID_ATTRIBUTE}]`)?.getAttribute(PASSAGE_ID_ATTRIBUTE) ?? null;
}

export function dragPassage(context: PageContext, event: ReactPointerEvent, versionId: string, passageId: string): void {
  event.preventDefault();
  const state = passagesState.of(context);
  state.update({ dragged: passageId, dropTarget: null });
  const onMove = (move: PointerEvent) => {
    // Moving over anything but a passage keeps the last target.
    const target = passageAt(move);
    if (target !== null && target !== state.get().dropTarget) state.update({ dropTarget: target });
  };
  const end = (release: PointerEvent) => {
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', end);
    window.removeEventListener('pointercancel', end);
    const { dropTarget } = state.get();
    state.update({ dragged: null, dropTarget: null });
    if (release.type === 'pointerup' && dropTarget !== null && dropTarget !== passageId) {
      movePassage(context, versionId, passageId, dropTarget);
    }
  };
  window.addEventListener('pointermove', onMove);
  window.addEventListener('pointerup', end);
  window.addEventListener('pointercancel', end);
}
