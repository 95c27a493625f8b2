// A page with a scripted Resolve bridge folder for the tests of the Resolve flows: the
// status lists what the test puts in the folder, consuming a request removes it, and the
// interval of the status poll is under the test's control (other timers run as usual).
import { act, render } from '@testing-library/react';
import { createElement } from 'react';
import { vi } from 'vitest';
import { App } from '../App';
import { valid } from '../core';
import { recordingInspection, settle, testPage } from '../transcription/testSupport';
import { RESOLVE_POLL_MS } from './status';

export interface ResolveFolder {
  requests: unknown[];
  receipts: unknown[];
  events: unknown[];
  installed: boolean;
  helperInstalled: boolean;
  state: string;
  /** What the listing passed over, as the status says it; null when nothing. */
  listingProblem: string | null;
}

export function clipRequest(jobId: string, source: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    jobId,
    kind: 'source',
    protocol: 1,
    source: {
      clipId: `clip-${jobId}`,
      mediaPath: `/media/${jobId}.mov`,
      name: 'Garden interview.final.mov',
      projectId: 'resolve-project-1',
      projectName: 'Garden documentary',
      ...source,
    },
  };
}

export function statusOf(folder: ResolveFolder): Record<string, unknown> {
  return {
    state: folder.state,
    installed: folder.installed,
    version: folder.installed ? '19.1' : null,
    edition: 'Resolve detected',
    helperInstalled: folder.helperInstalled,
    folder: '/home/editor/.local/share/Orvane/resolve-bridge-v1',
    message: 'Resolve is connected. Run a Resolve command whenever you are ready.',
    requests: [...folder.requests],
    receipts: [...folder.receipts],
    events: [...folder.events],
    listingProblem: folder.listingProblem,
  };
}

/** A promise the test settles, for command answers that arrive late. */
export function later<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (reason: unknown) => void = () => {};
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

/** Renders the page over a bridge folder; every request's recording is inspected at once unless `inspect` says otherwise. */
export function renderResolvePage(options: { folder?: Partial<ResolveFolder>; inspect?: (path: string) => unknown } = {}) {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  const folder: ResolveFolder = {
    requests: [],
    receipts: [],
    events: [],
    installed: true,
    helperInstalled: true,
    state: 'Connected',
    listingProblem: null,
    ...options.folder,
  };
  const page = testPage({
    transcription_status: { modelInstalled: true },
    resolve_status: () => statusOf(folder),
    inspect_media: (args: Record<string, unknown>) =>
      options.inspect ? options.inspect(String(args.path)) : recordingInspection(String(args.path)),
    resolve_consume_source: (args: Record<string, unknown>) => {
      folder.requests = folder.requests.filter((request) => {
        const listed = valid.withDefault(valid.object({ jobId: valid.anything }), () => null).validate(request);
        return listed === null || listed.jobId !== args.jobId;
      });
      return null;
    },
  });
  render(createElement(App, { context: page.context }));
  return { ...page, folder };
}

/** The next status poll, and everything it sets off. */
export async function nextPoll(): Promise<void> {
  await act(async () => {
    vi.advanceTimersByTime(RESOLVE_POLL_MS);
    await settle();
  });
}

/** Lets the page's first poll and what follows it run. */
export async function firstPoll(): Promise<void> {
  await act(settle);
}
