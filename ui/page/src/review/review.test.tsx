import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { beginWork } from '../core';
import { storedClip } from '../finalCut/testSupport';
import { holdServiceCredential } from '../service';
import { fakeStoryService, storyResult } from '../story/testSupport';
import { alignByWords } from '../timing/testSupport';
import { settle } from '../transcription/testSupport';
import { HAND_EDIT_SAVE_DELAY_MS } from '../project';
import { handOffBlocked, mayBecomeNumber, targetLengthFrom, versionMenuPlace } from './rules';
import { registerScreenSlot, type FinalCutHandOffProps, type PremiereHandOffProps, type ResolveHandOffProps } from './slots';
import { cut, FOLDER, reviewPage, transcript, version } from './testSupport';

// Stand-ins for the editor hand-offs, which show what the review screen gives them.
registerScreenSlot('premiere-hand-off', (props: PremiereHandOffProps) => (
  <p data-testid="hand-off">{`premiere ${props.title} ${props.ranges.length} ${props.audioStream} ${props.blocked ? 'blocked' : 'open'}`}</p>
));
registerScreenSlot('final-cut-hand-off', (props: FinalCutHandOffProps) => (
  <p data-testid="hand-off">{`final-cut ${props.title} ${props.ranges.length} ${props.blocked ? 'blocked' : 'open'}`}</p>
));
registerScreenSlot('resolve-hand-off', (props: ResolveHandOffProps) => (
  <p data-testid="hand-off">{`resolve ${props.version.id} ${props.blocked ? 'blocked' : 'open'}`}</p>
));

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  await settle();
});

// The toggle's own text, before its lengths in smaller type.
const versionLabels = () => [...document.querySelectorAll('.version-toggle')].map((toggle) => toggle.firstChild?.textContent);
const titles = () => [...document.querySelectorAll('.version-title')].map((title) => title.textContent);

function openMenu(title: string) {
  fireEvent.click(screen.getByRole('button', { name: `Options for ${title}` }));
  return screen.getByRole('menu');
}

describe('the versions listed', () => {
  it('numbers the newest highest, and deleting asks, then renumbers the versions above and saves at once', async () => {
    const plans = [
      version('v-3', 'Newest', [cut('c-3', 3)]),
      version('v-2', 'Middle', [cut('c-2', 2)]),
      version('v-x', 'Unfinished', [cut('c-x', 4)], { provider: 'openai' }),
      version('v-1', 'Oldest', [cut('c-1', 1)]),
    ];
    const page = await reviewPage({ plans });
    expect(versionLabels()).toEqual(['Version 3 · ', 'Version 2 · ', 'Version 1 · ']);
    expect(titles()).toEqual(['Newest', 'Middle', 'Oldest']);

    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(within(openMenu('Middle')).getByRole('menuitem', { name: 'Delete' }));
    expect(titles()).toEqual(['Newest', 'Middle', 'Oldest']);
    fireEvent.click(within(openMenu('Middle')).getByRole('menuitem', { name: 'Delete' }));
    expect(confirm.mock.calls).toEqual([['Delete Middle?'], ['Delete Middle?']]);
    expect(screen.queryByRole('menu')).toBeNull();
    expect(versionLabels()).toEqual(['Version 2 · ', 'Version 1 · ']);
    expect(titles()).toEqual(['Newest', 'Oldest']);
    // Saved without waiting for another save; the incomplete version goes with it.
    expect(page.saves()).toBe(1);
    await act(settle);
    expect(page.saved()!.plans.map((plan) => plan.id)).toEqual(['v-3', 'v-1']);
  });

  it('shows each version’s lengths, expands on its toggle, and reads the newest version’s passages through', async () => {
    // Cue 1 is 0–2 s, cue 2 is 3–5 s; padded by 0.2 s they last 2.2 s (the first stops at 0) and 2.4 s.
    const plans = [version('v-2', 'Two', [cut('a', 1), cut('b', 2)]), version('v-1', 'One', [cut('c', 3)])];
    const page = await reviewPage({ plans });
    const toggles = document.querySelectorAll('.version-toggle');
    expect(toggles[0]!.textContent).toBe('Version 2 · 00:00:04.600 finished · 00:00:04.000 selected speech');
    expect(document.querySelector('.read-through')?.textContent).toBe('Line 1 of the harbour story. Line 2 of the harbour story.');
    expect(document.querySelectorAll('.version-body')).toHaveLength(1);
    fireEvent.click(toggles[1]!);
    fireEvent.click(toggles[0]!);
    expect(page.store.get().expandedVersions).toEqual(['v-1']);
    expect(document.querySelector('.read-through')?.textContent).toBe('Line 3 of the harbour story.');
  });

  it('opens the version menu under its button, toggles it, and "Export…" opens the export dialog for the version', async () => {
    const page = await reviewPage({ plans: [version('v-1', 'One', [cut('c', 1)])] });
    const button = screen.getByRole('button', { name: 'Options for One' });
    vi.spyOn(button, 'getBoundingClientRect').mockReturnValue({ right: 400, bottom: 120 } as DOMRect);
    fireEvent.click(button);
    expect(screen.getByRole('menu').style).toMatchObject({ left: '268px', top: '128px' });
    fireEvent.click(button);
    expect(screen.queryByRole('menu')).toBeNull();
    openMenu('One');
    fireEvent.click(screen.getByRole('button', { name: 'Close version menu' }));
    expect(page.store.get().versionMenuId).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Export…' }));
    expect(page.store.get().exportDialog).toEqual({ versionId: 'v-1', format: 'video', location: '' });
  });

  it.each([
    { button: { right: 400, bottom: 120 }, place: { left: 268, top: 128 } },
    { button: { right: 1440, bottom: 120 }, place: { left: 1306, top: 128 } },
    { button: { right: 400, bottom: 900 }, place: { left: 268, top: 824 } },
  ])('the version menu of a button at $button opens at $place in a 1450 × 940 window', ({ button, place }) => {
    expect(versionMenuPlace(button, { width: 1450, height: 940 })).toEqual(place);
  });
});

describe('new versions from the review screen', () => {
  const traced = { provider: 'openai' as const, editorialTrace: { passages: ['cue-1'] } };
  const plans = () => [version('v-2', 'Newest', [cut('a', 1)], traced), version('v-1', 'Oldest', [cut('b', 2)], traced)];

  it('"Make new version" sends the feedback typed under the newest version; the refined version comes first with its source', async () => {
    vi.stubEnv('VITE_ORVANE_SERVICE_URL', 'http://127.0.0.1:9');
    const service = fakeStoryService();
    service.next({ runningReads: 0, end: { status: 'complete', result: storyResult([['cue-6', 'cue-6', 'Line 6 of the harbour story.']], { title: 'Tighter' }) } });
    const page = await reviewPage({ plans: plans() });
    holdServiceCredential(page.context, { token: 'token-1', analyticsConsent: false });
    vi.useFakeTimers();
    fireEvent.change(screen.getByRole('textbox', { name: 'Feedback on Newest' }), { target: { value: 'Open on the boat' } });
    await act(async () => {
      fireEvent.click(screen.getByTestId('make-new-version'));
      await vi.advanceTimersByTimeAsync(3000);
    });
    expect(service.submissions.map((submission) => [submission.body.kind, submission.body.reason])).toEqual([['refine', 'Open on the boat']]);
    expect(titles()).toEqual(['Tighter', 'Newest', 'Oldest']);
    expect(versionLabels()).toEqual(['Version 3 · ', 'Version 2 · ', 'Version 1 · ']);
    expect(page.store.get().expandedVersions).toEqual([page.open().plans[0]!.id, 'v-2']);
    expect(screen.getByRole('textbox', { name: 'Feedback on Tighter' })).toHaveProperty('value', '');
    expect(page.saved()!.plans.map((plan) => plan.title)).toEqual(['Tighter', 'Newest', 'Oldest']);
  });

  it('"Create version with refined timing" lists the timed copy first, expanded with its source', async () => {
    const page = await reviewPage({ plans: plans() });
    alignByWords(page.shell, []);
    fireEvent.click(within(openMenu('Oldest')).getByRole('menuitem', { name: 'Create version with refined timing' }));
    await act(settle);
    expect(titles()).toEqual(['Oldest · improved timing', 'Newest', 'Oldest']);
    expect(page.store.get().expandedVersions).toEqual([page.open().plans[0]!.id, 'v-1']);
  });
});

describe('renaming a version', () => {
  const plans = () => [
    version('v-2', 'Harbour cut', [cut('a', 1)]),
    version('v-x', 'No trace', [cut('x', 5)], { provider: 'openai' }),
    version('v-1', 'First', [cut('b', 2)]),
  ];

  async function rename(title: string, finish: (field: HTMLElement) => void) {
    const page = await reviewPage({ plans: plans(), expanded: [] });
    fireEvent.click(within(openMenu('Harbour cut')).getByRole('menuitem', { name: 'Rename' }));
    const field = screen.getByRole('textbox', { name: 'Version title' });
    expect(document.activeElement).toBe(field);
    expect(field).toHaveProperty('value', 'Harbour cut');
    expect(page.store.get().expandedVersions).toEqual(['v-2']);
    fireEvent.change(field, { target: { value: title } });
    finish(field);
    await act(settle);
    return page;
  }

  it.each([
    { how: 'Enter', finish: (field: HTMLElement) => fireEvent.keyDown(field, { key: 'Enter' }) },
    { how: 'leaving the field', finish: (field: HTMLElement) => fireEvent.blur(field) },
  ])('with $how stores the trimmed title and saves at once, dropping versions that are not complete', async ({ finish }) => {
    const page = await rename('  Morning tide ', finish);
    expect(screen.queryByRole('textbox', { name: 'Version title' })).toBeNull();
    expect(titles()).toEqual(['Morning tide', 'First']);
    expect(page.saves()).toBe(1);
    expect(page.saved()!.plans.map((plan) => [plan.id, plan.title])).toEqual([
      ['v-2', 'Morning tide'],
      ['v-1', 'First'],
    ]);
  });

  it.each([
    { how: 'to spaces with Enter', title: '   ', finish: (field: HTMLElement) => fireEvent.keyDown(field, { key: 'Enter' }) },
    { how: 'with Escape', title: 'Morning tide', finish: (field: HTMLElement) => fireEvent.keyDown(field, { key: 'Escape' }) },
  ])('$how leaves the title as it was, closes the field and saves nothing', async ({ title, finish }) => {
    const page = await rename(title, finish);
    expect(screen.queryByRole('textbox', { name: 'Version title' })).toBeNull();
    expect(titles()).toEqual(['Harbour cut', 'First']);
    expect(page.saves()).toBe(0);
  });

  it('shows a failed save in the toast and keeps the new title in the open document', async () => {
    const page = await reviewPage({ plans: plans() });
    page.disk.failWrites(FOLDER, 'Could not save project details: No space left on device (os error 28)');
    fireEvent.click(within(openMenu('Harbour cut')).getByRole('menuitem', { name: 'Rename' }));
    const field = screen.getByRole('textbox', { name: 'Version title' });
    fireEvent.change(field, { target: { value: 'Morning tide' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await act(settle);
    expect(page.store.get().toast).toBe('Could not save project details: No space left on device (os error 28)');
    expect(page.open().plans[0]!.title).toBe('Morning tide');
  });
});

describe('the editor hand-off', () => {
  const fine = version('v-1', 'One', [cut('a', 1), cut('b', 3)]);
  const passages = [{ validation: { status: 'match' } }, { validation: { status: 'partial' } }] as never[];
  const warned = [{ validation: { status: 'match' } }, { validation: { status: 'warning' } }] as never[];

  it.each([
    { case: 'checked passages, nothing running', storyWork: false, version: fine, passages, blocked: false },
    { case: 'story work running', storyWork: true, version: fine, passages, blocked: true },
    { case: 'a version being prepared', storyWork: false, version: { ...fine, processing: { stage: 'Timing', percent: 40 } }, passages, blocked: true },
    { case: 'a passage with a warning', storyWork: false, version: fine, passages: warned, blocked: true },
  ])('$case: blocked $blocked', ({ storyWork, version: shown, passages: checked, blocked }) => {
    expect(handOffBlocked(storyWork, shown, checked)).toBe(blocked);
  });

  it('goes to the editor the project came from, named as that editor expects', async () => {
    const plans = [version('v-1', 'One', [cut('a', 1)])];
    const cases = [
      { document: { premiereSource: { sourceId: 'p' }, transcription: { audioStream: 2 } as never }, shows: ['premiere Harbour — One 1 2 open'] },
      { document: { finalCutOrigin: storedClip() }, shows: ['final-cut Version 1 · One 1 open'] },
      { document: { resolveOrigin: { clipId: 'r' } }, shows: ['resolve v-1 open'] },
      { document: {}, shows: [] },
    ];
    for (const { document: origin, shows } of cases) {
      await reviewPage({ plans, document: origin });
      expect(screen.queryAllByTestId('hand-off').map((card) => card.textContent)).toEqual(shows);
      cleanup();
    }
  });

  it('is blocked while a passage fails the check or story work runs, and opens again when both are over', async () => {
    // The end cue comes before the start cue: "Cut cue boundaries are invalid."
    const plans = [version('v-1', 'One', [cut('a', 1), cut('bad', 4, 3)])];
    const page = await reviewPage({ plans, document: { finalCutOrigin: storedClip() } });
    const card = () => screen.getByTestId('hand-off').textContent;
    expect(card()).toBe('final-cut Version 1 · One 1 blocked');
    expect(screen.getByTestId('passage-warning').textContent).toBe('⚠ Cut cue boundaries are invalid.');

    let end = () => {};
    act(() => {
      end = beginWork(page.context, 'refinement');
    });
    fireEvent.click(screen.getAllByText(/^2\. /)[0]!);
    fireEvent.click(screen.getByRole('button', { name: 'Remove passage' }));
    expect(card()).toBe('final-cut Version 1 · One 1 blocked');
    act(() => end());
    expect(card()).toBe('final-cut Version 1 · One 1 open');
  });
});

describe('the vision screen', () => {
  it.each([
    { field: '0', minutes: 1 },
    { field: '', minutes: 1 },
    { field: 'four', minutes: 1 },
    { field: '25', minutes: 20 },
    { field: '-3', minutes: 1 },
    { field: '2.3', minutes: 2.3 },
  ])('a target length typed as "$field" shows and stores $minutes', async ({ field, minutes }) => {
    expect(targetLengthFrom(field)).toBe(minutes);
    const page = await reviewPage({ screen: 'vision', document: { brief: undefined as never } });
    const input = screen.getByRole('spinbutton');
    fireEvent.change(input, { target: { value: field } });
    expect(input).toHaveProperty('value', String(minutes));
    expect(page.open().brief).toMatchObject({ targetDurationMinutes: minutes, mode: 'story', pacing: 'natural' });
  });

  it.each([
    { typed: '2', may: true },
    { typed: '.', may: true },
    { typed: ',', may: true },
    { typed: '-', may: true },
    { typed: 'e', may: false },
    { typed: 'E', may: false },
    { typed: null, may: true },
    { typed: 'x', may: false },
    { typed: 'four', may: false },
    { typed: ' ', may: false },
  ])('text "$typed" typed into a target length the web engine reads as bad input may become a number: $may', ({ typed, may }) => {
    expect(mayBecomeNumber(typed)).toBe(may);
  });

  // The web engine reads a number field holding a letter as bad input with an empty value;
  // only the typed text tells a letter from a number on its way.
  it.each([
    { typed: 'e', shows: '1', stores: 1 },
    { typed: 'E', shows: '1', stores: 1 },
    { typed: 'x', shows: '1', stores: 1 },
    { typed: '.', shows: '', stores: 3 },
  ])('"$typed" typed into the target length shows "$shows" and stores $stores', async ({ typed, shows, stores }) => {
    const page = await reviewPage({ screen: 'vision' });
    const input = screen.getByRole('spinbutton') as HTMLInputElement;
    Object.defineProperty(input, 'validity', { value: { badInput: true }, configurable: true });
    fireEvent.input(input, { target: { value: '' }, data: typed });
    expect(input.value).toBe(shows);
    expect(page.open().brief.targetDurationMinutes).toBe(stores);
  });

  it('leaves a target length on its way to a number ("2." before "2.5") as typed, storing nothing', async () => {
    const page = await reviewPage({ screen: 'vision' });
    const input = screen.getByRole('spinbutton');
    // A browser's number field reads as empty, with bad input, while it holds "2.".
    Object.defineProperty(input, 'validity', { value: { badInput: true }, configurable: true });
    fireEvent.change(input, { target: { value: '' } });
    expect(page.store.get().targetDurationMinutes).toBe(3);
    expect(page.open().brief.targetDurationMinutes).toBe(3);
    Object.defineProperty(input, 'validity', { value: { badInput: false }, configurable: true });
    fireEvent.change(input, { target: { value: '2.5' } });
    expect(page.open().brief.targetDurationMinutes).toBe(2.5);
  });

  const typed = {
    vision: () => screen.getByRole('textbox', { name: 'Director’s Vision' }),
    target: () => screen.getByRole('spinbutton'),
  };
  it.each([
    { case: 'a pause after the last keystroke', field: 'vision' as const, then: 'pause' },
    { case: 'leaving the field', field: 'vision' as const, then: 'blur' },
    { case: 'a change of screen', field: 'target' as const, then: 'screen' },
    { case: 'another project opening', field: 'target' as const, then: 'other project' },
  ])('a $field typed is in project.json after $case, and not before', async ({ field, then }) => {
    const page = await reviewPage({ screen: 'vision' });
    expect(document.activeElement).toBe(typed.vision());
    vi.useFakeTimers();
    const [first, last] = field === 'vision' ? ['A portrait', 'A portrait of the harbour master'] : ['4', '4.5'];
    fireEvent.change(typed[field](), { target: { value: first } });
    act(() => vi.advanceTimersByTime(HAND_EDIT_SAVE_DELAY_MS - 100));
    fireEvent.change(typed[field](), { target: { value: last } });
    act(() => vi.advanceTimersByTime(HAND_EDIT_SAVE_DELAY_MS - 100));
    expect(page.saves()).toBe(0);
    if (then === 'pause') act(() => vi.advanceTimersByTime(100));
    if (then === 'blur') fireEvent.blur(typed[field]());
    if (then === 'screen') act(() => page.store.update({ screen: 'projects' }));
    if (then === 'other project') {
      const other = { ...page.open(), id: 'other-project', name: 'Other' };
      act(() => page.store.update({ project: { document: other, folder: '/projects/Other', srtText: '' } }));
    }
    expect(page.saves()).toBe(1);
    vi.useRealTimers();
    await act(settle);
    const saved = page.saved()!;
    expect(field === 'vision' ? saved.directorVision : saved.brief.targetDurationMinutes).toBe(field === 'vision' ? last : 4.5);
    expect(page.disk.folders.has('/projects/Other')).toBe(false);
    // Nothing is left waiting to be written again.
    vi.useFakeTimers();
    act(() => vi.advanceTimersByTime(HAND_EDIT_SAVE_DELAY_MS * 2));
    expect(page.saves()).toBe(1);
  });

  it.each([
    { case: 'a vision and cues', vision: 'Portrait', srtText: transcript(2), work: false, enabled: true, label: 'Get to work' },
    { case: 'a vision of spaces', vision: '   ', srtText: transcript(2), work: false, enabled: false, label: 'Get to work' },
    // Without a recording to transcribe again (one with a recording offers the failure panel).
    { case: 'no cues', vision: 'Portrait', srtText: '', work: false, enabled: false, label: 'Get to work', document: { sourceMediaPath: '' } },
    { case: 'story work running', vision: 'Portrait', srtText: transcript(2), work: true, enabled: false, label: 'Working…' },
  ])('"Get to work" with $case: enabled $enabled', async ({ vision, srtText, work, enabled, label, document }) => {
    const page = await reviewPage({ screen: 'vision', visionText: vision, srtText, ...(document ? { document } : {}) });
    if (work) act(() => void beginWork(page.context, 'story-request'));
    const button = screen.getByTestId('get-to-work');
    expect(button.textContent).toBe(label);
    expect(button).toHaveProperty('disabled', !enabled);
    expect(screen.getByTestId('transcription-status-line').textContent).toBe(srtText ? '2 transcript lines ready' : 'Preparing your transcript');
  });

  it('shows the guide with its close button focused; the backdrop and Escape close it', async () => {
    const page = await reviewPage({ screen: 'vision' });
    for (const close of ['backdrop', 'Escape', '×'] as const) {
      fireEvent.click(screen.getByRole('button', { name: 'Guide' }));
      const guide = screen.getByRole('dialog', { name: 'Director’s Vision guide' });
      expect(within(guide).getByRole('heading', { level: 2 }).textContent).toBe('Shape a clear direction');
      expect(document.activeElement).toBe(within(guide).getByRole('button', { name: 'Close guide' }));
      if (close === 'backdrop') fireEvent.click(guide.parentElement!);
      else if (close === 'Escape') fireEvent.keyDown(window, { key: 'Escape' });
      else fireEvent.click(within(guide).getByRole('button', { name: 'Close guide' }));
      expect(page.store.get().guideOpen).toBe(false);
    }
  });

  it('gives its place below the title to the transcription failure panel after a failed transcription', async () => {
    registerScreenSlot('transcription-failure', () => <p data-testid="failure-panel">Transcription failed</p>);
    const failure = { diagnosticJobId: 'j', audioStream: 1, audioStreamCount: 1, language: 'en', model: 'large-v3-turbo', category: 'audio', occurredAt: '' };
    await reviewPage({ screen: 'vision', document: { transcriptionFailure: failure } });
    expect(screen.getByTestId('failure-panel')).toBeTruthy();
    expect(screen.queryByRole('textbox', { name: 'Director’s Vision' })).toBeNull();
    expect(screen.queryByTestId('get-to-work')).toBeNull();
    expect(screen.getByRole('button', { name: 'Project settings' })).toBeTruthy();
  });
});
