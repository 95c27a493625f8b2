import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPageContext } from '../core';
import { fixedFreshness } from '../core/testSupport';
import type { Plan, ProjectDocument } from '../model';
import { holdServiceCredential } from '../service';
import { isStoryWork } from '../storyWork';
import { alignByWords, storedTimedProject, versionOf } from '../timing/testSupport';
import { testPage } from '../transcription/testSupport';
import { feedbackText, setFeedbackText } from './feedback';
import { refineVersion } from './refine';
import { fakeStoryService, gate, storyResult, type JobEnd } from './testSupport';
import { DEFAULT_REFINE_REASON, NO_STORY_TEXT, NO_TRACE_TEXT } from './texts';

const refined = storyResult([['cue-3', 'cue-4', 'Then the first order came in. We shipped it that night.']], {
  title: 'Tighter',
  rationale: 'Keeps the launch.',
  editorialTrace: { passages: ['cue-3'], refinements: 1 },
  editorialConfidence: { overall: 0.9 },
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubEnv('VITE_ORVANE_SERVICE_URL', 'http://127.0.0.1:9');
  holdServiceCredential({ token: 'token-1', analyticsConsent: false });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

async function refinementPage(changes: Partial<ProjectDocument> = {}) {
  const page = testPage();
  const service = fakeStoryService();
  alignByWords(page.shell);
  const project = await storedTimedProject(page.context, 'Harbour interview', undefined, changes);
  const source: Plan = { ...versionOf('v1', [['cue-1', 'cue-2'], ['cue-3', 'cue-4']]), colour: 'amber' };
  const unfinished: Plan = { ...versionOf('v0', [['cue-1', 'cue-1']]), editorialTrace: undefined };
  const document = { ...project.document, plans: [source, unfinished] };
  page.store.update({ project: { document, folder: project.folder, srtText: project.srtText }, screen: 'review', expandedVersions: ['v1'] });
  const refine = async (version: Plan = source, feedback?: string) => {
    const outcome = refineVersion(page.context, version, feedback);
    await vi.advanceTimersByTimeAsync(200_000);
    return outcome;
  };
  return { ...page, service, project, source, refine, stored: () => page.disk.folders.get(project.folder)!.document as unknown as ProjectDocument };
}

describe('refineVersion', () => {
  it.each([
    { typed: '', reason: DEFAULT_REFINE_REASON },
    { typed: '   ', reason: DEFAULT_REFINE_REASON },
    { typed: 'End on the launch night.', reason: 'End on the launch night.' },
  ])('feedback "$typed" asks for "$reason" and makes a timed copy with the result', async ({ typed, reason }) => {
    const { context, store, service, source, refine, stored } = await refinementPage();
    setFeedbackText(context, 'v1', typed);
    service.next({ end: { status: 'complete', result: refined } });

    expect(await refine()).toBe(true);

    expect(service.submissions[0]!.body).toEqual({
      clientJobId: expect.stringMatching(/^[0-9a-f-]{36}$/),
      kind: 'refine',
      brief: source.briefSnapshot,
      trace: source.editorialTrace,
      reason,
    });
    const [version, ...rest] = stored().plans;
    // The unfinished version is dropped; the refined one keeps the source's other members.
    expect(rest).toEqual([source]);
    expect(version).toMatchObject({
      title: 'Tighter',
      rationale: 'Keeps the launch.',
      parentPlanId: 'v1',
      provider: 'openai',
      briefSnapshot: source.briefSnapshot,
      colour: 'amber',
      preciseCuts: true,
      editorialTrace: refined.editorialTrace,
    });
    expect(version!.id).not.toBe('v1');
    expect(version!.cuts).toHaveLength(1);
    expect(version!.cuts[0]).toMatchObject({ startCueId: 'cue-3', endCueId: 'cue-4', alignment: 'aligned' });
    expect(store.get().expandedVersions).toEqual([version!.id, 'v1']);
    expect(store.get().project!.document.plans).toEqual(stored().plans);
    expect(feedbackText(context, 'v1')).toBe('');
    expect(isStoryWork(store.get())).toBe(false);
  });

  const failures: { name: string; end: JobEnd; toast: string }[] = [
    { name: 'an answer without passages is reported, never stored', end: { status: 'complete', result: { ...refined, cuts: [] } }, toast: NO_STORY_TEXT },
    { name: 'a failed job shows its text', end: { status: 'failed', error: 'The editor could not refine this.' }, toast: 'The editor could not refine this.' },
  ];

  it.each(failures)('$name; versions and the feedback stay', async ({ end, toast }) => {
    const { context, store, service, refine, stored } = await refinementPage();
    setFeedbackText(context, 'v1', 'Shorter');
    const before = stored().plans;
    service.next({ end });

    expect(await refine()).toBe(false);

    expect(store.get().toast).toBe(toast);
    expect(stored().plans).toEqual(before);
    expect(feedbackText(context, 'v1')).toBe('Shorter');
    expect(isStoryWork(store.get())).toBe(false);
  });

  it('a refinement whose save failed leaves the open document as stored; asking again adds one version', async () => {
    const { store, service, project, disk, refine, stored } = await refinementPage();
    const shownBefore = store.get().project!.document.plans;
    disk.failWrites(project.folder, 'No space left on device');
    service.next({ end: { status: 'complete', result: refined } });

    expect(await refine()).toBe(false);
    expect(store.get().toast).toBe('No space left on device');
    expect(store.get().project!.document.plans).toEqual(shownBefore);

    disk.allowWrites(project.folder);
    service.next({ end: { status: 'complete', result: refined } });
    expect(await refine()).toBe(true);
    expect(stored().plans.filter((plan) => plan.parentPlanId === 'v1')).toHaveLength(1);
    expect(store.get().project!.document.plans).toEqual(stored().plans);
  });

  it('refuses a version without an editorial trace', async () => {
    const { store, service, source, refine } = await refinementPage();
    expect(await refine({ ...source, editorialTrace: undefined })).toBe(false);
    expect(store.get().toast).toBe(NO_TRACE_TEXT);
    expect(service.submissions).toEqual([]);
  });

  it('does not report a timing error: the version keeps its transcript times', async () => {
    const { store, service, refine, stored } = await refinementPage({ transcription: undefined });
    service.next({ end: { status: 'complete', result: refined } });

    expect(await refine(undefined, 'Shorter')).toBe(true);

    expect(store.get().toast).toBe('');
    expect(stored().plans[0]!.cuts[0]!.alignment).toBe('check');
  });
});

// A copy of the project's folder has the same id and the same versions: it is another project.
describe('a refinement belongs to the project that asked for it', () => {
  const COPY = '/projects/Harbour interview copy';

  it('a copy opened meanwhile lends it no cached timing and sees no change', async () => {
    const { disk, store, service, project, refine, stored } = await refinementPage();
    disk.folders.set(COPY, structuredClone(disk.folders.get(project.folder)!));
    const copyBefore = structuredClone(disk.folders.get(COPY));
    const release = gate();
    service.next({ holdEnd: release.promise, end: { status: 'complete', result: refined } });
    const outcome = refine(undefined, 'Shorter');
    await vi.advanceTimersByTimeAsync(1000);
    const copy = { ...store.get().project!, folder: COPY };
    copy.document = { ...copy.document, alignmentCache: { 'copy-only': { words: [] } } } as unknown as ProjectDocument;
    store.update({ project: copy, expandedVersions: ['v1'] });
    release.open();

    expect(await outcome).toBe(true);
    expect(stored().plans[0]!.parentPlanId).toBe('v1');
    expect(Object.keys(stored().alignmentCache ?? {})).not.toContain('copy-only');
    expect(store.get().project).toBe(copy);
    expect(store.get().expandedVersions).toEqual(['v1']);
    expect(disk.folders.get(COPY)).toEqual(copyBefore);
  });

  it('the feedback text survives a reload, also while its own refinement runs, and is cleared in its project once that succeeds', async () => {
    const { context, shell, store, service, source } = await refinementPage();
    // A reload: a new page over the same page storage, showing the project again.
    const reloaded = (folder = store.get().project!.folder) => {
      const page = createPageContext(shell, context.storage, fixedFreshness());
      page.store.update({ project: { ...store.get().project!, folder } });
      return page;
    };
    setFeedbackText(context, 'v1', 'End on the launch night.');
    expect(feedbackText(reloaded(), 'v1')).toBe('End on the launch night.');
    expect(feedbackText(reloaded(COPY), 'v1')).toBe('');

    const release = gate();
    service.next({ holdEnd: release.promise, end: { status: 'complete', result: refined } });
    const outcome = refineVersion(context, source);
    await vi.advanceTimersByTimeAsync(1000);
    expect(feedbackText(reloaded(), 'v1')).toBe('End on the launch night.');

    release.open();
    await vi.advanceTimersByTimeAsync(200_000);
    expect(await outcome).toBe(true);
    expect(feedbackText(reloaded(), 'v1')).toBe('');
  });
});
