import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../App';
import { fixedFreshness } from '../core/testSupport';
import { interviewStore } from '../interview';
import { newProjectDocument } from '../project';
import { premierePage, premiereRequest } from './testSupport';
import { workflowBeat, type WorkflowFacts } from './workflow';

describe('the workflow stage', () => {
  const facts = (fields: Partial<WorkflowFacts>): WorkflowFacts => ({
    interviewOpen: false,
    dialogRequestId: null,
    projectRequestId: null,
    transcribing: false,
    screen: 'projects',
    hasTranscript: false,
    ...fields,
  });
  it.each<[string, Partial<WorkflowFacts>, ReturnType<typeof workflowBeat>]>([
    ['dialog open for the request', { interviewOpen: true, dialogRequestId: 'R-000001' }, { jobId: 'R-000001', stage: 'setup' }],
    ['dialog open for the request while a transcription runs', { interviewOpen: true, dialogRequestId: 'R-000001', transcribing: true }, { jobId: 'R-000001', stage: 'setup' }],
    ['dialog open for another file, the project from a request', { interviewOpen: true, projectRequestId: 'P-000001' }, null],
    ['the project from the request transcribing', { projectRequestId: 'R-000001', transcribing: true, screen: 'vision' }, { jobId: 'R-000001', stage: 'transcribing' }],
    ['another project transcribing after the request’s dialog', { dialogRequestId: 'R-000001', transcribing: true }, { jobId: 'R-000001', stage: 'transcribing' }],
    ['the project from the request on the review screen', { projectRequestId: 'R-000001', screen: 'review', hasTranscript: true }, { jobId: 'R-000001', stage: 'review' }],
    ['the project from the request on the vision screen', { projectRequestId: 'R-000001', screen: 'vision', hasTranscript: true }, { jobId: 'R-000001', stage: 'vision' }],
    ['the project from the request on the projects screen', { projectRequestId: 'R-000001', hasTranscript: true }, { jobId: 'R-000001', stage: 'vision' }],
    ['the project from the request without a transcript', { projectRequestId: 'R-000001', screen: 'vision' }, { jobId: 'R-000001', stage: 'error' }],
    ['the project’s own request before the dialog’s last one', { projectRequestId: 'P-000001', dialogRequestId: 'R-000001', screen: 'review' }, { jobId: 'P-000001', stage: 'review' }],
    ['the dialog closed without creating the interview', { dialogRequestId: 'R-000001', screen: 'vision', hasTranscript: true }, { jobId: 'R-000001', stage: 'cancelled' }],
    ['no request anywhere', { screen: 'review', hasTranscript: true }, null],
  ])('%s', (_, fields, beat) => {
    expect(workflowBeat(facts(fields))).toEqual(beat);
  });
});

describe('the workflow heartbeat', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('repeats every 3 s and restarts with an immediate send when the screen or the dialog changes', async () => {
    const page = premierePage();
    const document = { ...newProjectDocument('Harbour', undefined, undefined, fixedFreshness()), premiereRequestId: 'R-000001' };
    page.context.store.update({ project: { document, folder: '/projects/Harbour-1', srtText: '1\n00:00:01,000 --> 00:00:02,000\nHi.\n' }, screen: 'review' });
    render(<App context={page.context} />);
    const beats = () => page.shell.callsOf('premiere_workflow').map((call) => `${String(call.args.jobId)} ${String(call.args.stage)}`);
    const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

    await wait(6000);
    expect(beats()).toEqual(['R-000001 review', 'R-000001 review', 'R-000001 review']);
    await wait(1000);
    act(() => page.context.store.update({ screen: 'vision' }));
    await wait(2999);
    expect(beats().slice(3)).toEqual(['R-000001 vision']);
    await wait(1);
    expect(beats().slice(3)).toEqual(['R-000001 vision', 'R-000001 vision']);

    // Back on the projects screen with no project, another clip request's dialog opened and
    // closed without an interview.
    act(() => page.context.store.update({ project: null, screen: 'projects' }));
    act(() => interviewStore(page.context).update({ open: true, premiereRequest: premiereRequest('S-000002') }));
    act(() => interviewStore(page.context).update({ open: false }));
    await wait(3000);
    expect(beats().slice(5)).toEqual(['S-000002 setup', 'S-000002 cancelled', 'S-000002 cancelled']);
  });
});
