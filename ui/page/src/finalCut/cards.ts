// The drag cards the native transfer view may start a drag from. Cards register once their
// recording was found and their XML written; the view is told where the fully visible ones
// are at most once per animation frame, however often the page scrolls or changes.
import { perPage, type PageContext } from '../core';
import { sendDragCards, type SentCard } from './commands';

export interface RegisteredCard {
  element: Element;
  xml: string;
  title: string;
  sourcePath: string;
}

/** Cards whose top lies in the page header's band are not sent. */
export const CARD_TOP_MARGIN = 66;
/** While one of these is shown, a dialog, the drawer or a version menu covers the cards. */
export const COVERING_SELECTOR = '.modal-backdrop, .drawer, .version-menu-scrim';

interface Registry {
  cards: Map<string, RegisteredCard>;
  waiting: boolean;
}

const registryOf = perPage<Registry>(() => ({ cards: new Map(), waiting: false }));

/** Registers a card under its version's id; one that registers again moves to the end. */
export function registerFinalCutCard(context: Pick<PageContext, 'shell'>, id: string, card: RegisteredCard): void {
  const { cards } = registryOf(context.shell);
  cards.delete(id);
  cards.set(id, card);
}

export function unregisterFinalCutCard(context: Pick<PageContext, 'shell'>, id: string): void {
  registryOf(context.shell).cards.delete(id);
}

/** The cards to send now: none while something covers the page, else the fully visible ones. */
export function visibleCards(context: Pick<PageContext, 'shell'>): SentCard[] {
  if (document.querySelector(COVERING_SELECTOR)) return [];
  const sent: SentCard[] = [];
  for (const { element, xml, title, sourcePath } of registryOf(context.shell).cards.values()) {
    const { x, y, width, height, top, bottom } = element.getBoundingClientRect();
    if (top < CARD_TOP_MARGIN || bottom > window.innerHeight || width === 0) continue;
    sent.push({ x, y, width, height, xml, title, sourcePath });
  }
  return sent;
}

/** Asks for one card update at the next animation frame. */
export function pushFinalCutCards(context: Pick<PageContext, 'shell'>): void {
  const registry = registryOf(context.shell);
  if (registry.waiting) return;
  registry.waiting = true;
  requestAnimationFrame(() => {
    registry.waiting = false;
    sendDragCards(context.shell, visibleCards(context)).catch(() => undefined);
  });
}
