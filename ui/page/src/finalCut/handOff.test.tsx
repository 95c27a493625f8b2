import { act, cleanup, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultExportSettings } from '../project';
import { cut, FOLDER, reviewPage, version } from '../review/testSupport';
import { settle } from '../transcription/testSupport';
import { BLOCKED_TEXT, CARD_RECORDING_MISSING } from './DragCard';
import { CANCELLED_TEXT, HANDED_OFF_TEXT } from './events';
import { parseFcpxmlClip } from './readClip';
import { CLIP_MEDIA_PATH, clipDocument } from './testSupport';

// A clip over the whole first ten minutes, so the transcript's passages lie inside it.
const origin = parseFcpxmlClip(clipDocument({ clip: { start: '0s', duration: '600s' } }));

let frames: FrameRequestCallback[] = [];
let cardTop = 200;

async function nextFrame() {
  const waiting = frames;
  frames = [];
  await act(async () => {
    for (const callback of waiting) callback(0);
    await settle();
  });
}

beforeEach(() => {
  frames = [];
  cardTop = 200;
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const isCard = this.classList.contains('fcp-handoff');
    const top = isCard ? cardTop : 0;
    const height = isCard ? 80 : 0;
    return { x: 40, y: top, left: 40, top, width: isCard ? 500 : 0, height, right: 540, bottom: top + height, toJSON: () => ({}) };
  });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function finalCutReview(options: { available?: boolean; blocked?: boolean } = {}) {
  const plans = [version('v1', 'Harbour story', [cut('c1', 2, 3), cut('c2', 6)])];
  const page = await reviewPage({
    plans,
    answers: { final_cut_media_available: () => options.available ?? true, final_cut_cards: () => null },
    document: {
      finalCutOrigin: origin,
      sourceMediaPath: CLIP_MEDIA_PATH,
      exportSettings: { ...defaultExportSettings(), sourcePath: CLIP_MEDIA_PATH, fps: 25, sourceDuration: '3600', width: 1920, height: 1080, audioChannels: 2 },
    },
  });
  return page;
}

const sentLists = (page: Awaited<ReturnType<typeof finalCutReview>>) =>
  page.shell.callsOf('final_cut_cards').map((call) => call.args.cards as Record<string, unknown>[]);

describe('Final Cut drag cards', () => {
  it('registers a checked card and sends at most one card list per frame, only while it is fully visible', async () => {
    const page = await finalCutReview();
    // Cards render after the page first showed them: let their checks end.
    await nextFrame();
    await act(settle);
    await nextFrame();
    const card = screen.getByTestId('final-cut-card');
    expect(card.className).toBe('fcp-handoff');
    const last = sentLists(page).at(-1)!;
    expect(last).toHaveLength(1);
    expect(Object.keys(last[0]!)).toEqual(['x', 'y', 'width', 'height', 'xml', 'title', 'sourcePath']);
    expect(last[0]).toMatchObject({ x: 40, y: 200, width: 500, height: 80, title: 'Version 1 · Harbour story', sourcePath: CLIP_MEDIA_PATH });
    expect(String(last[0]!.xml)).toContain('<fcpxml version="1.10">');

    const before = sentLists(page).length;
    for (let i = 0; i < 25; i++) document.dispatchEvent(new Event('scroll'));
    window.dispatchEvent(new Event('resize'));
    await nextFrame();
    expect(sentLists(page).length).toBe(before + 1);

    // Under the header's band, or past the window's bottom edge, it is not sent.
    for (const [top, count] of [[65, 0], [66, 1], [window.innerHeight - 80, 1], [window.innerHeight - 79, 0]] as const) {
      cardTop = top;
      document.dispatchEvent(new Event('scroll'));
      await nextFrame();
      expect(sentLists(page).at(-1), `top ${top}`).toHaveLength(count);
    }
  });

  it('sends an empty list while a dialog covers the page, and the cards again once it closes', async () => {
    const page = await finalCutReview();
    await nextFrame();
    await act(settle);
    await nextFrame();
    expect(sentLists(page).at(-1)).toHaveLength(1);
    await act(async () => {
      page.store.update({ appSettingsOpen: true });
      await settle();
    });
    expect(document.querySelector('.modal-backdrop')).not.toBeNull();
    await nextFrame();
    expect(sentLists(page).at(-1)).toEqual([]);
    await act(async () => {
      page.store.update({ appSettingsOpen: false });
      await settle();
    });
    await nextFrame();
    expect(sentLists(page).at(-1)).toHaveLength(1);
  });

  it('a blocked card never checks its recording, and a missing recording keeps the card unregistered', async () => {
    const missing = await finalCutReview({ available: false });
    await nextFrame();
    await act(settle);
    await nextFrame();
    expect(screen.getByTestId('final-cut-card').className).toBe('fcp-handoff unavailable');
    expect(screen.getByRole('status', { name: '' }).textContent).toBe(CARD_RECORDING_MISSING);
    expect(sentLists(missing).every((list) => list.length === 0)).toBe(true);
    cleanup();

    const busy = await finalCutReview();
    const checksBefore = busy.shell.callsOf('final_cut_media_available').length;
    await act(async () => {
      busy.store.update({ works: { 'story-request': 1 } });
      await settle();
    });
    await nextFrame();
    expect(screen.getByTestId('final-cut-card').textContent).toContain(BLOCKED_TEXT);
    expect(busy.shell.callsOf('final_cut_media_available').length).toBe(checksBefore);
    expect(sentLists(busy).at(-1)).toEqual([]);
  });
});

describe('Final Cut events', () => {
  it('set the hover class, the alert and the toast after a drag out', async () => {
    const page = await finalCutReview();
    const main = document.querySelector('main')!;
    await act(async () => page.shell.emit('final-cut-hover', 'true'));
    expect(main.className).toBe('orvane-app fcp-hover');
    await act(async () => page.shell.emit('final-cut-hover', 'false'));
    expect(main.className).toBe('orvane-app');
    await act(async () => page.shell.emit('final-cut-error', 'Final Cut data is missing or too large.'));
    expect(page.store.get().importAlert).toBe('Final Cut data is missing or too large.');
    for (const [payload, toast] of [['cancelled', CANCELLED_TEXT], ['handed-off', HANDED_OFF_TEXT], ['anything', HANDED_OFF_TEXT]]) {
      await act(async () => page.shell.emit('final-cut-drag-ended', payload));
      expect(page.store.get().toast).toBe(toast);
    }
    expect(page.store.get().project?.folder).toBe(FOLDER);
  });
});
