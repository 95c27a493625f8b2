import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PageContext } from '../core';
import type { ProjectDocument, StoryRequest } from '../model';
import { defaultBrief, openProject, updateProject } from '../project';
import { holdServiceCredential, JOB_NOT_FINISHED_TEXT, JOB_TIMEOUT_TEXT } from '../service';
import { isProgressShown, isStoryWork, storyWorkStore } from '../storyWork';
import { alignByWords, FOUR_CUES, storedTimedProject } from '../timing/testSupport';
import { scriptedRuns, testPage } from '../transcription/testSupport';
import { runTranscription } from '../transcription';
import { startStory, storyOpeningHooks } from './request';
import { fakeStoryService, gate, storyResult, type JobEnd } from './testSupport';
import { NO_STORY_TEXT, NO_TRANSCRIPT_TEXT, NO_VISION_TEXT, STORY_FAILURE_SENTENCE, TRANSCRIBING_TEXT } from './texts';

const result = storyResult([
  ['cue-1', 'cue-2', 'We started in a garage. Nobody believed it would work.'],
  ['cue-4', 'cue-4', 'We shipped it that night.'],
]);
const SAVE_FAILURE = 'Could not save project details: No space left on device (os error 28)';

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubEnv('VITE_ORVANE_SERVICE_URL', 'http://127.0.0.1:9');
  localStorage.clear();
  holdServiceCredential({ token: 'token-1', analyticsConsent: true });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

/** Lets a job run its course: up to 200 status reads, then every promise settles. */
async function runJobs(): Promise<void> {
  await vi.advanceTimersByTimeAsync(200_000);
}

type Stored = { document: ProjectDocument; folder: string; srtText: string };

function show(context: PageContext, project: Stored, vision = 'A warm portrait of the founders') {
  context.store.update({
    project: { document: project.document, folder: project.folder, srtText: project.srtText },
    visionText: vision,
    targetDurationMinutes: 4.5,
    screen: 'vision',
  });
}

async function storyPage(name = 'Harbour interview', changes: Partial<ProjectDocument> = {}) {
  const page = testPage();
  const service = fakeStoryService();
  alignByWords(page.shell);
  const project = await storedTimedProject(page.context, name, FOUR_CUES, changes);
  show(page.context, project);
  return { ...page, service, project, stored: () => page.disk.folders.get(project.folder)!.document as unknown as ProjectDocument };
}

describe('Get to work', () => {
  it.each([
    { name: 'a Director’s Vision of spaces only', vision: '   ', srt: FOUR_CUES, transcribing: false, toast: NO_VISION_TEXT },
    { name: 'a transcript without cues', vision: 'A portrait', srt: '', transcribing: false, toast: NO_TRANSCRIPT_TEXT },
    { name: 'a transcription running, cues present', vision: 'A portrait', srt: FOUR_CUES, transcribing: true, toast: TRANSCRIBING_TEXT },
  ])('refuses $name and changes nothing', async ({ vision, srt, transcribing, toast }) => {
    const { shell, context, store, service, project } = await storyPage();
    if (transcribing) {
      scriptedRuns(shell);
      void runTranscription(context, { path: '/media/b.mov', name: 'b.mov', durationSeconds: 1, hasVideo: false, frameRateDetected: false, sourceMedia: null, audioStreams: [] }, project.document, project.folder);
      await vi.advanceTimersByTimeAsync(0);
    }
    show(context, { ...project, srtText: srt }, vision);
    const before = store.get().project;
    const saves = shell.callsOf('save_project').length;

    await startStory(context);

    expect(store.get().toast).toBe(toast);
    expect(store.get().project).toBe(before);
    expect(shell.callsOf('save_project')).toHaveLength(saves);
    expect(service.submissions).toEqual([]);
  });

  it('records the request before anything is sent, follows the job’s stages and ends with a timed version', async () => {
    const { shell, context, store, service, project, stored } = await storyPage('Harbour interview', {
      brief: { ...defaultBrief(), mustInclude: 'the launch night' },
    });
    store.update({ visionText: '  A warm portrait of the founders ' });
    const lines: string[] = [];
    storyWorkStore(context).subscribe(() => {
      const line = storyWorkStore(context).get().statusLine;
      if (line !== lines[lines.length - 1]) lines.push(line);
    });
    service.next({ runningReads: 4, end: { status: 'complete', result } });
    const savesBefore = shell.callsOf('save_project').length;

    const flow = startStory(context);
    expect(isStoryWork(store.get()) && isProgressShown(store.get())).toBe(true);
    expect(store.get().screen).toBe('vision');
    await vi.advanceTimersByTimeAsync(0);

    // Saved pending, without a job id, before the submission.
    const first = shell.callsOf('save_project')[savesBefore];
    const pending = JSON.parse(String(first!.args.manifestJson)) as ProjectDocument;
    const request = pending.storyRequest!;
    expect(request).toEqual({ clientJobId: request.clientJobId, status: 'pending', startedAt: request.startedAt });
    expect(pending.brief).toEqual({
      ...defaultBrief(),
      editDescription: '  A warm portrait of the founders ',
      subject: '  A warm portrait of the founders ',
      targetDurationMinutes: 4.5,
    });
    expect(service.submissions[0]!.body).toMatchObject({ clientJobId: request.clientJobId, kind: 'new', brief: pending.brief });
    expect((service.submissions[0]!.body.cues as unknown[]).length).toBe(4);
    expect(stored().storyRequest).toEqual({ ...request, serverJobId: 'job-1' });
    const changedBeforeResult = store.get().project!.document.updatedAt;

    await runJobs();
    await flow;
    // The result is written as it stands: its `updatedAt` is the last change's, not renewed.
    expect(stored().updatedAt).toBe(changedBeforeResult);

    expect(lines).toEqual(expect.arrayContaining(['Starting the edit', 'Mapping the story', 'Choosing passages', 'Assembling Version 1']));
    expect(lines.slice(-3)).toEqual(['Checking passage timing… 68%', 'Preparing audio…', '']);
    const saved = stored();
    expect(saved).not.toHaveProperty('storyRequest');
    const [version] = saved.plans;
    expect(version).toMatchObject({ id: request.clientJobId, createdAt: request.startedAt, provider: 'openai', briefSnapshot: pending.brief });
    expect(Object.keys(version!).slice(0, 11)).toEqual([
      'id', 'title', 'rationale', 'storyBeats', 'cuts', 'createdAt', 'provider', 'briefSnapshot', 'editorialTrace', 'editorialConfidence', 'preciseCuts',
    ]);
    expect(version!.cuts.map((cut) => cut.alignment)).toEqual(['aligned', 'aligned']);
    expect(Object.keys(saved.alignmentCache!)).toHaveLength(2);
    expect(store.get()).toMatchObject({ screen: 'review', expandedVersions: [request.clientJobId] });
    expect(service.acknowledged).toEqual(['job-1']);
    expect(service.usageOf('story_finished')).toEqual([{ durationMs: expect.any(Number), passageCount: 2, versionCount: 1 }]);
    expect(isStoryWork(store.get())).toBe(false);
    expect(storyWorkStore(context).get().startedAtMs).toBeNull();
    expect(project.document.id).toBe(saved.id);
  });

  it('merges passages that touch before timing, and shows a timing error after "Check timing: "', async () => {
    const { context, store, service, stored } = await storyPage('Harbour interview', { transcription: undefined });
    const touching = storyResult([
      ['cue-1', 'cue-1', 'We started in a garage.'],
      ['cue-2', 'cue-2', 'Nobody believed it would work.'],
    ]);
    service.next({ end: { status: 'complete', result: touching } });

    const flow = startStory(context);
    await runJobs();
    await flow;

    const [version] = stored().plans;
    expect(version!.cuts).toHaveLength(1);
    expect(version!.cuts[0]).toMatchObject({ startCueId: 'cue-1', endCueId: 'cue-2', alignment: 'check' });
    expect(store.get().toast).toBe('Check timing: Choose a recording before checking passage timing.');
    expect(service.usageOf('story_finished')).toEqual([expect.objectContaining({ passageCount: 1 })]);
  });

  const failures: { name: string; end: JobEnd; detail: string; reason: string }[] = [
    { name: 'a result without an answer', end: { status: 'complete', result: { ...result, answerFound: false } }, detail: NO_STORY_TEXT, reason: 'service' },
    { name: 'a failed job', end: { status: 'failed', error: 'The editor could not read this transcript.' }, detail: 'The editor could not read this transcript.', reason: 'service' },
    { name: 'a cancelled job', end: { status: 'cancelled' }, detail: JOB_NOT_FINISHED_TEXT, reason: 'service' },
    { name: 'a job that outlasts the poll', end: { status: 'never' }, detail: JOB_TIMEOUT_TEXT, reason: 'timeout' },
  ];

  it.each(failures)('$name: recorded as failed with its job id, nothing acknowledged', async ({ end, detail, reason }) => {
    const { context, store, service, stored } = await storyPage();
    service.next({ end });

    const flow = startStory(context);
    await runJobs();
    await flow;

    const request = stored().storyRequest!;
    expect(request).toEqual({
      clientJobId: request.clientJobId,
      status: 'failed',
      startedAt: request.startedAt,
      serverJobId: 'job-1',
      safeMessage: STORY_FAILURE_SENTENCE,
      detail,
    });
    expect(stored().plans).toEqual([]);
    expect(store.get()).toMatchObject({ screen: 'vision', toast: STORY_FAILURE_SENTENCE });
    expect(store.get().project!.document.storyRequest).toEqual(request);
    expect(service.acknowledged).toEqual([]);
    expect(service.usageOf('story_failed')).toEqual([{ durationMs: expect.any(Number), reason }]);
    expect(isStoryWork(store.get())).toBe(false);
  });

  it('a result that cannot be saved fails the request, is not acknowledged, and leaves the open document; "Try again" adds one version', async () => {
    const { disk, context, store, service, project, stored } = await storyPage();
    const held = gate();
    service.next({ end: { status: 'complete', result }, holdEnd: held.promise });

    const flow = startStory(context);
    await vi.advanceTimersByTimeAsync(3000);
    disk.failWrites(project.folder, SAVE_FAILURE);
    held.open();
    await runJobs();
    await flow;

    expect(stored().storyRequest).toMatchObject({ status: 'pending', serverJobId: 'job-1' });
    expect(stored().plans).toEqual([]);
    expect(store.get().project!.document.storyRequest).toMatchObject({ status: 'failed', serverJobId: 'job-1', detail: SAVE_FAILURE });
    expect(store.get().toast).toBe(STORY_FAILURE_SENTENCE);
    expect(service.acknowledged).toEqual([]);
    // The open document holds what the disk holds: no version that a later save would write.
    expect(store.get().project!.document.plans).toEqual([]);

    disk.allowWrites(project.folder);
    service.next({ end: { status: 'complete', result } });
    const again = startStory(context);
    await runJobs();
    await again;
    expect(stored().plans).toHaveLength(1);
    expect(store.get().project!.document.plans).toHaveLength(1);
  });
});

describe('a request belongs to the project that started it', () => {
  const COPY = '/projects/Harbour interview copy';
  // A copy of the project's folder has the same document id: it is another project.
  it.each([
    { opened: 'another project', outcome: 'a result', end: { status: 'complete', result } as JobEnd },
    { opened: 'another project', outcome: 'a failure', end: { status: 'failed', error: 'The editor stopped.' } as JobEnd },
    { opened: 'a copy of its folder', outcome: 'a result', end: { status: 'complete', result } as JobEnd },
    { opened: 'a copy of its folder', outcome: 'a failure', end: { status: 'failed', error: 'The editor stopped.' } as JobEnd },
  ])('$opened opened meanwhile: $outcome lands in the first project only, and the screen stays', async ({ opened, end }) => {
    const { disk, context, store, service, project, stored } = await storyPage();
    let other: Stored;
    if (opened === 'another project') {
      other = await storedTimedProject(context, 'Orchard interview');
    } else {
      disk.folders.set(COPY, structuredClone(disk.folders.get(project.folder)!));
      other = { ...project, folder: COPY, document: { ...project.document, alignmentCache: { 'copy-only': { words: [] } } } as unknown as ProjectDocument };
    }
    const otherBefore = structuredClone(disk.folders.get(other.folder));
    service.next({ runningReads: 3, end });

    const flow = startStory(context);
    await vi.advanceTimersByTimeAsync(1500);
    show(context, other, 'Another vision');
    // The screen the work would switch to is not the one shown.
    const screen = end.status === 'complete' ? 'vision' : 'review';
    store.update({ screen, toast: '', expandedVersions: [] });
    const openBefore = store.get().project;
    await runJobs();
    await flow;

    if (end.status === 'complete') {
      expect(stored().plans).toHaveLength(1);
      expect(stored()).not.toHaveProperty('storyRequest');
      expect(Object.keys(stored().alignmentCache ?? {})).not.toContain('copy-only');
    } else {
      expect(stored().storyRequest).toMatchObject({ status: 'failed', detail: 'The editor stopped.' });
    }
    expect(disk.folders.get(other.folder)).toEqual(otherBefore);
    expect(store.get().project).toBe(openBefore);
    expect(store.get()).toMatchObject({ screen, toast: '', expandedVersions: [] });
  });

  it('reopened meanwhile: the running poll’s result is applied once, no second poll', async () => {
    const { context, store, service, project, stored } = await storyPage();
    service.next({ runningReads: 3, end: { status: 'complete', result } });

    const flow = startStory(context);
    await vi.advanceTimersByTimeAsync(1500);
    expect(stored().storyRequest?.serverJobId).toBe('job-1');
    await openProject(context, project.folder, storyOpeningHooks(context));
    await runJobs();
    await flow;

    expect(service.reads.get('job-1')).toBe(4);
    expect(stored().plans).toHaveLength(1);
    expect(store.get().project!.document.plans).toHaveLength(1);
    expect(store.get().screen).toBe('review');
    expect(service.acknowledged).toEqual(['job-1']);
  });

  it('keeps edits made to the project while the request ran', async () => {
    const { context, store, service, stored } = await storyPage();
    service.next({ runningReads: 3, end: { status: 'complete', result } });

    const flow = startStory(context);
    await vi.advanceTimersByTimeAsync(1500);
    updateProject(context, { name: 'Harbour interview, second take', cutPaddingSeconds: 0.4 });
    await runJobs();
    await flow;

    expect(stored()).toMatchObject({ name: 'Harbour interview, second take', cutPaddingSeconds: 0.4 });
    expect(stored().plans).toHaveLength(1);
    expect(store.get().project!.document).toMatchObject({ name: 'Harbour interview, second take' });
  });
});

describe('resumed requests', () => {
  const pendingRequest: StoryRequest = {
    clientJobId: '5b0e6f32-7a53-4c0b-9c52-6a3ad8e11f10',
    status: 'pending',
    startedAt: '2025-02-27T08:15:00.000Z',
    serverJobId: 'job-earlier',
  };

  const timedOut: StoryRequest = { ...pendingRequest, status: 'failed', safeMessage: STORY_FAILURE_SENTENCE, detail: JOB_TIMEOUT_TEXT };
  it.each([
    { name: 'an accepted job that completes', request: pendingRequest, outcome: 'complete', end: { status: 'complete', result } as JobEnd },
    { name: 'an accepted job that fails', request: pendingRequest, outcome: 'failed', end: { status: 'failed', error: 'The editor stopped.' } as JobEnd },
    { name: 'a job whose poll ran out of reads before', request: timedOut, outcome: 'complete', end: { status: 'complete', result } as JobEnd },
  ])('a project opened with $name polls it afresh', async ({ request, outcome, end }) => {
    const { context, store, service, project, stored } = await storyPage('Harbour interview', { storyRequest: request });
    store.update({ project: null, screen: 'projects' });
    service.accepted('job-earlier', { runningReads: 2, end });

    expect(await openProject(context, project.folder, storyOpeningHooks(context))).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.get().screen).toBe('vision');
    expect(storyWorkStore(context).get()).toMatchObject({ statusLine: 'Checking your story request…', startedAtMs: null });
    await runJobs();

    if (outcome === 'complete') {
      expect(stored().plans[0]).toMatchObject({ id: pendingRequest.clientJobId, createdAt: pendingRequest.startedAt });
      expect(stored()).not.toHaveProperty('storyRequest');
      expect(service.usageOf('story_finished')).toEqual([{ recovered: true, passageCount: 2 }]);
      expect(service.acknowledged).toEqual(['job-earlier']);
      expect(store.get().screen).toBe('review');
    } else {
      expect(stored().storyRequest).toMatchObject({ ...pendingRequest, status: 'failed', detail: 'The editor stopped.' });
      expect(service.usage).toEqual([]);
      expect(store.get()).toMatchObject({ screen: 'vision', toast: STORY_FAILURE_SENTENCE });
    }
    expect(service.reads.get('job-earlier')).toBe(3);
    expect(isStoryWork(store.get())).toBe(false);
  });

  const { serverJobId: _never, ...unanswered } = pendingRequest;
  it.each([
    { name: 'a request the service never answered', request: unanswered as StoryRequest },
    { name: 'a failed request', request: { ...pendingRequest, status: 'failed', detail: 'The editor stopped.' } as StoryRequest },
  ])('$name is not taken up: it stays as it is and nothing is polled', async ({ request }) => {
    const { context, store, service, project, stored } = await storyPage('Harbour interview', { storyRequest: request });
    store.update({ project: null, screen: 'projects' });

    await openProject(context, project.folder, storyOpeningHooks(context));
    await runJobs();

    expect(store.get().screen).toBe('vision');
    expect(service.reads.size).toBe(0);
    expect(isStoryWork(store.get())).toBe(false);
    expect(stored().storyRequest).toEqual(request);
  });
});
