import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sourceSeconds, type ProjectDocument } from '../model';
import { storedClip } from '../finalCut/testSupport';
import { cut, RECORDING, reviewPage, version } from '../review/testSupport';
import { FAKE_LOCAL_FILE_BASE } from '../shell/fakeShell';
import { settle } from '../transcription/testSupport';
import { CANNOT_PLAY, NO_RECORDING, previewWindow } from './preview';

afterEach(async () => {
  cleanup();
  vi.restoreAllMocks();
  document.querySelectorAll('audio').forEach((audio) => audio.remove());
  await settle();
});

// Cue n lies at 3(n−1) to 3(n−1) + 2 s: passages on different cues never touch.
const fourApart = () => version('v-1', 'Harbour', [cut('p1', 1), cut('p2', 3), cut('p3', 5), cut('p4', 7)]);
const other = () => version('v-0', 'Earlier', [cut('q1', 9), cut('q2', 11)]);

const item = (id: string) => document.querySelector(`[data-passage-id="${id}"]`)!;
const savedIds = (saved: ProjectDocument | undefined, versionId = 'v-1') =>
  saved?.plans.find((plan) => plan.id === versionId)?.cuts.map((passage) => passage.id);

function openPassage(number: number) {
  fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${number}\\. `) }));
}

describe('reordering by drag', () => {
  it.each([
    { case: 'passage 1 onto passage 3 lands after it', handle: 1, over: ['p3'], order: ['p2', 'p3', 'p1', 'p4'] },
    { case: 'passage 4 onto passage 2 lands before it', handle: 4, over: ['p2'], order: ['p1', 'p4', 'p2', 'p3'] },
    { case: 'leaving the passages keeps the last target', handle: 1, over: ['p2', 'read-through'], order: ['p2', 'p1', 'p3', 'p4'] },
    { case: 'back over itself moves nothing', handle: 2, over: ['p3', 'p2'], order: null },
    { case: 'a passage of another version moves nothing', handle: 1, over: ['q2'], order: null },
  ])('$case', async ({ handle, over, order }) => {
    const page = await reviewPage({ plans: [fourApart(), other()], expanded: ['v-1', 'v-0'] });
    fireEvent.pointerDown(screen.getAllByRole('button', { name: `Move passage ${handle}` })[0]!);
    const dragged = `p${handle}`;
    expect(item(dragged).classList.contains('passage-dragging')).toBe(true);
    for (const id of over) {
      const under = id === 'read-through' ? document.querySelector('.read-through')! : item(id).querySelector('.passage-toggle')!;
      fireEvent.pointerMove(under);
    }
    const last = over.filter((id) => id !== 'read-through').pop()!;
    expect(item(last).classList.contains('passage-drop-target')).toBe(last !== dragged);
    fireEvent.pointerUp(window);
    await act(settle);
    expect(document.querySelector('.passage-dragging, .passage-drop-target')).toBeNull();
    expect(savedIds(page.saved())).toEqual(order ?? undefined);
    expect(page.saves()).toBe(order ? 1 : 0);
  });

  it('merges a passage moved right behind one that ends where it starts', async () => {
    // p5 is set by hand to start at 2 s, where cue 1 (p1) ends; listed first, it stays apart.
    const plans = [version('v-1', 'Harbour', [cut('p5', 5, 5, { manualStart: sourceSeconds(2) }), cut('p1', 1), cut('p9', 9)])];
    const page = await reviewPage({ plans });
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Move passage 2' }));
    fireEvent.pointerMove(item('p5'));
    fireEvent.pointerUp(window);
    await act(settle);
    expect(page.saved()!.plans[0]!.cuts.map((passage) => [passage.id, passage.quote])).toEqual([
      ['p1', 'Line 1 of the harbour story. Line 5 of the harbour story.'],
      ['p9', 'Line 9 of the harbour story.'],
    ]);
    expect(screen.getAllByRole('button', { name: /^Move passage/ })).toHaveLength(2);
  });
});

describe('the timing fields', () => {
  // p2 ends at 35 s; a start of 3 s on the way to 31 s would fold it into p1 (3–5 s).
  const plans = () => [version('v-1', 'Harbour', [cut('p1', 2), cut('p2', 11, 12)])];

  async function typeInto(field: 'Start (seconds)' | 'End (seconds)', texts: string[], commit: 'Enter' | 'leave' | 'none') {
    const page = await reviewPage({ plans: plans() });
    openPassage(2);
    fireEvent.click(screen.getByRole('button', { name: 'Adjust timing' }));
    const input = screen.getByRole('spinbutton', { name: field });
    for (const text of texts) fireEvent.change(input, { target: { value: text } });
    await act(settle);
    expect(page.saves()).toBe(0);
    if (commit === 'Enter') fireEvent.keyDown(input, { key: 'Enter' });
    if (commit === 'leave') fireEvent.blur(input);
    await act(settle);
    return { page, input };
  }

  it('show the passage’s effective start and end', async () => {
    await reviewPage({ plans: plans() });
    openPassage(2);
    fireEvent.click(screen.getByRole('button', { name: 'Adjust timing' }));
    expect(screen.getByRole('spinbutton', { name: 'Start (seconds)' })).toHaveProperty('value', '30');
    expect(screen.getByRole('spinbutton', { name: 'End (seconds)' })).toHaveProperty('value', '35');
  });

  it.each([
    { typed: ['3', '31'], commit: 'Enter', field: 'Start (seconds)', stored: { manualStart: 31 } },
    { typed: ['3', '31'], commit: 'leave', field: 'Start (seconds)', stored: { manualStart: 31 } },
    { typed: ['-4'], commit: 'Enter', field: 'Start (seconds)', stored: { manualStart: 0 } },
    { typed: ['34.5'], commit: 'leave', field: 'End (seconds)', stored: { manualEnd: 34.5 } },
  ] as const)('typing $typed into "$field" and committing with $commit stores $stored, merging nothing', async ({ typed, commit, field, stored }) => {
    const { page } = await typeInto(field, [...typed], commit);
    expect(page.saves()).toBe(1);
    const saved = page.saved()!.plans[0]!.cuts;
    expect(saved.map((passage) => passage.id)).toEqual(['p1', 'p2']);
    expect(saved[1]).toMatchObject(stored);
  });

  it('apply nothing while the user only types, however long the pause, but hand the typed time to Orvane as its commit would make it', async () => {
    const { page, input } = await typeInto('Start (seconds)', ['3', '31'], 'none');
    expect(input).toHaveProperty('value', '31');
    expect(page.saves()).toBe(0);
    expect(page.open().plans[0]!.cuts[1]!.manualStart).toBeUndefined();
    // An ending that the page cannot answer (its process gone) still finds the typed time.
    const handed = JSON.parse(String(page.shell.callsOf('hold_project_edit').at(-1)!.args.manifestJson)) as ProjectDocument;
    expect(handed.plans[0]!.cuts.map((passage) => passage.manualStart)).toEqual([undefined, 31]);
  });

  it('drop a committed text that is no number ("12." as a browser reads it) and show the passage’s time again', async () => {
    const page = await reviewPage({ plans: plans() });
    openPassage(2);
    fireEvent.click(screen.getByRole('button', { name: 'Adjust timing' }));
    const input = screen.getByRole('spinbutton', { name: 'Start (seconds)' });
    fireEvent.change(input, { target: { value: '12' } });
    Object.defineProperty(input, 'validity', { value: { badInput: true }, configurable: true });
    fireEvent.keyDown(input, { key: 'Enter' });
    await act(settle);
    expect(page.saves()).toBe(0);
    expect(input).toHaveProperty('value', '30');
  });

  it('read an emptied end as 0: the passage is marked and its timing follows in the header', async () => {
    const { page } = await typeInto('End (seconds)', [''], 'leave');
    expect(page.saved()!.plans[0]!.cuts[1]).toMatchObject({ manualEnd: 0 });
    expect(screen.getByTestId('passage-warning').textContent).toBe('⚠ Cut cue boundaries are invalid.');
    expect(document.querySelector('.version-toggle small')?.textContent).toBe('00:00:02.400 finished · 00:00:02.000 selected speech');
  });
});

describe('the passage list', () => {
  it('shows the number, title and marks of each passage, and the source timecodes of a Final Cut clip', async () => {
    const long = cut('p1', 3, 4, { alignment: 'check' });
    const page = await reviewPage({
      plans: [version('v-1', 'Harbour', [long, cut('p2', 6)])],
      document: { finalCutOrigin: storedClip({ assetStart: 3600 }) },
    });
    const lines = [...document.querySelectorAll('.passage-toggle')].map((line) => line.textContent);
    expect(lines).toEqual(['1. Line 3 of the harbour story. Line… · Check cut', '2. Line 6 of the harbour story.']);
    openPassage(1);
    expect(document.querySelector('.passage-quote')?.textContent).toBe('Line 3 of the harbour story. Line 4 of the harbour story.');
    // 3600 s of asset start plus 6 and 11 s, at 25 frames per second.
    expect(document.querySelector('.passage-source')?.textContent).toBe('Source 01:00:06:00 – 01:00:11:00');
    fireEvent.click(screen.getByRole('button', { name: 'Remove passage' }));
    await act(settle);
    expect(savedIds(page.saved())).toEqual(['p2']);
  });
});

describe('the passage picker', () => {
  async function openPicker() {
    const page = await reviewPage({ plans: [version('v-1', 'Harbour', [cut('p1', 1)])] });
    fireEvent.click(screen.getByRole('button', { name: 'Add passage' }));
    return { page, dialog: screen.getByRole('dialog', { name: 'Add passages' }) };
  }

  const cueButton = (dialog: HTMLElement, number: number) =>
    within(dialog).getByRole('button', { name: new RegExp(`Line ${number} of the`) });
  const addButton = (dialog: HTMLElement) => within(dialog).getByRole('button', { name: /^Add \d+ passages?$/ });

  it('adds the picked cues in transcript order, whatever order they were picked in', async () => {
    const { page, dialog } = await openPicker();
    expect(addButton(dialog).textContent).toBe('Add 0 passages');
    expect(addButton(dialog)).toHaveProperty('disabled', true);
    const labels = [12, 3, 7].map((number) => {
      fireEvent.click(cueButton(dialog, number));
      return addButton(dialog).textContent;
    });
    expect(labels).toEqual(['Add 1 passage', 'Add 2 passages', 'Add 3 passages']);
    expect(cueButton(dialog, 3).className).toBe('picker-cue chosen');
    expect(cueButton(dialog, 3).textContent).toBe('✓00:00:06.000Line 3 of the harbour story.');
    fireEvent.click(addButton(dialog));
    await act(settle);
    expect(screen.queryByRole('dialog', { name: 'Add passages' })).toBeNull();
    const added = page.saved()!.plans[0]!.cuts.slice(1);
    expect(added.map(({ startCueId, endCueId, name, notes, confidence }) => [startCueId, endCueId, name, notes, confidence])).toEqual([
      ['cue-3', 'cue-3', 'Line 3 of the harbour story.', 'Added manually', 1],
      ['cue-7', 'cue-7', 'Line 7 of the harbour story.', 'Added manually', 1],
      ['cue-12', 'cue-12', 'Line 12 of the harbour story.', 'Added manually', 1],
    ]);
    expect(new Set(added.map((passage) => passage.id)).size).toBe(3);
    expect(added[0]!.id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('searches regardless of case in transcript order, keeps the search between openings and closes without a change', async () => {
    const { page, dialog } = await openPicker();
    const search = within(dialog).getByRole('searchbox', { name: 'Search transcript' });
    expect(document.activeElement).toBe(search);
    fireEvent.change(search, { target: { value: 'LINE 1' } });
    const shown = () => [...document.querySelectorAll('.picker-text')].map((text) => text.textContent!.split(' ')[1]);
    expect(shown()).toEqual(['1', '10', '11', '12', '13', '14', '15', '16', '17', '18', '19']);
    fireEvent.click(cueButton(dialog, 14));

    for (const close of ['Cancel', 'Close', 'backdrop']) {
      const open = screen.getByRole('dialog', { name: 'Add passages' });
      if (close === 'backdrop') fireEvent.click(open.parentElement!);
      else fireEvent.click(within(open).getByRole('button', { name: close }));
      expect(screen.queryByRole('dialog', { name: 'Add passages' })).toBeNull();
      fireEvent.click(screen.getByRole('button', { name: 'Add passage' }));
      expect(screen.getByRole('searchbox', { name: 'Search transcript' })).toHaveProperty('value', 'LINE 1');
      expect(document.querySelector('.chosen')).toBeNull();
    }
    expect(page.saves()).toBe(0);
  });

  it('opens its list where it was last scrolled in the same project, at the top in another', async () => {
    const { page } = await openPicker();
    const list = () => document.querySelector('.picker-cues')!;
    list().scrollTop = 120;
    fireEvent.scroll(list());
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Add passage' }));
    expect(list().scrollTop).toBe(120);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));

    const open = page.store.get().project!;
    act(() => page.store.update({ project: { ...open, document: { ...open.document, id: 'another-project' } } }));
    fireEvent.click(screen.getByRole('button', { name: 'Add passage' }));
    expect(list().scrollTop).toBe(0);
  });
});

describe('previews', () => {
  it.each([
    { case: 'a boundary at 0.2 s', passage: { start: 0.2, end: 4 }, side: 'start', window: { from: 0, until: 0.55 } },
    { case: 'an end boundary', passage: { start: 10, end: 12 }, side: 'end', window: { from: 11.55, until: 12.35 } },
    { case: 'a whole passage', passage: { start: 10, end: 12 }, side: undefined, window: { from: 9.5, until: 12.5 } },
    { case: 'a passage at the very start', passage: { start: 0.3, end: 2 }, side: undefined, window: { from: 0, until: 2.5 } },
  ] as const)('$case plays $window', ({ passage, side, window }) => {
    const played = previewWindow({ start: sourceSeconds(passage.start), end: sourceSeconds(passage.end) }, side);
    expect(played.from).toBeCloseTo(window.from, 9);
    expect(played.until).toBeCloseTo(window.until, 9);
  });

  async function openTiming(document?: Partial<ProjectDocument>) {
    const page = await reviewPage({ plans: [version('v-1', 'Harbour', [cut('p1', 4)])], document });
    openPassage(1);
    fireEvent.click(screen.getByRole('button', { name: 'Adjust timing' }));
    return page;
  }

  it('play the recording from its local-file address, one at a time, and stop at the end of the window', async () => {
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue();
    const pause = vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
    await openTiming();
    fireEvent.click(screen.getByRole('button', { name: 'Play passage' }));
    const first = screen.getByTestId('passage-preview') as HTMLAudioElement;
    expect(first.src).toBe(FAKE_LOCAL_FILE_BASE + RECORDING.replaceAll(' ', '%20'));
    fireEvent(first, new Event('loadedmetadata'));
    await act(settle);
    // Cue 4 lies at 9–11 s.
    expect(first.currentTime).toBe(8.5);
    expect(play).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByRole('button', { name: 'Play end' }));
    expect(first.isConnected).toBe(false);
    expect(pause).toHaveBeenCalledTimes(1);
    const second = screen.getByTestId('passage-preview') as HTMLAudioElement;
    fireEvent(second, new Event('loadedmetadata'));
    await act(settle);
    expect(second.currentTime).toBeCloseTo(10.55, 9);
    for (const [time, paused] of [[11.3, 1], [11.35, 2], [11.6, 2]] as const) {
      second.currentTime = time;
      fireEvent(second, new Event('timeupdate'));
      expect(pause).toHaveBeenCalledTimes(paused);
    }
  });

  it.each([
    { case: 'a project without a recording', document: { sourceMedia: undefined }, play: 'resolve', toast: NO_RECORDING },
    { case: 'a recording without picture', document: { sourceMedia: null }, play: 'resolve', toast: NO_RECORDING },
    { case: 'a recording that cannot play', document: {}, play: 'reject', toast: CANNOT_PLAY },
  ] as const)('with $case say so: $toast', async ({ document: origin, play, toast }) => {
    vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
    vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(() =>
      play === 'reject' ? Promise.reject(new DOMException('no decoder', 'NotSupportedError')) : Promise.resolve(),
    );
    const page = await openTiming(origin);
    fireEvent.click(screen.getByRole('button', { name: 'Play start' }));
    const audio = screen.queryByTestId('passage-preview');
    if (audio) fireEvent(audio, new Event('loadedmetadata'));
    await act(settle);
    expect(page.store.get().toast).toBe(toast);
    expect(screen.queryByTestId('passage-preview')).toBeNull();
  });
});
