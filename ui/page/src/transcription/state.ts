// The page-wide transcription and model-download state. One instance per page, kept
// beside the page's shared store; the elapsed counters tick here, so they run whatever
// is on screen.
import { defineSlice, perPage, type PageContext, type Store } from '../core';
import type { MediaInspection } from './media';

export interface CurrentTranscription {
  jobId: string;
  projectId: string;
}

export interface TranscriptionState {
  /** The run whose progress the page shows. */
  currentTranscription: CurrentTranscription | null;
  /** On while any run started by the page is under way. */
  transcribing: boolean;
  /** The projects (by document id) that a run under way belongs to, once per run. */
  runningProjects: string[];
  stage: string;
  percent: number;
  /** Whole seconds since transcribing last turned on. */
  elapsed: number;
  /** The recording of the last failed run, or the one the failure panel asked for. */
  failureInspection: MediaInspection | null;
  downloading: boolean;
  bytes: number;
  total: number;
  downloadElapsed: number;
}

function initialTranscriptionState(): TranscriptionState {
  return {
    currentTranscription: null,
    transcribing: false,
    runningProjects: [],
    stage: '',
    percent: 0,
    elapsed: 0,
    failureInspection: null,
    downloading: false,
    bytes: 0,
    total: 0,
    downloadElapsed: 0,
  };
}

interface Counters {
  transcription?: ReturnType<typeof setInterval>;
  download?: ReturnType<typeof setInterval>;
}

const slice = defineSlice(initialTranscriptionState);
const countersOf = perPage<Counters>(() => ({}));

export function transcriptionStore(context: PageContext): Store<TranscriptionState> {
  return slice.of(context);
}

/** The selected part of the transcription state; the component renders again when it changes. */
export const useTranscriptionState = slice.use;

/** Turning a flag on restarts its counter at 0; turning it off stops the counter. */
function setCounted(
  context: PageContext,
  flag: 'transcribing' | 'downloading',
  on: boolean,
  patch: Partial<TranscriptionState> = {},
): void {
  const store = transcriptionStore(context);
  const counters = countersOf(context.store);
  const counter = flag === 'transcribing' ? 'elapsed' : 'downloadElapsed';
  const timer = flag === 'transcribing' ? 'transcription' : 'download';
  const wasOn = store.get()[flag];
  if (on && !wasOn) {
    store.update({ ...patch, [flag]: true, [counter]: 0 });
    counters[timer] = setInterval(() => {
      store.update((state) => ({ [counter]: state[counter] + 1 }));
    }, 1000);
  } else if (!on && wasOn) {
    clearInterval(counters[timer]);
    counters[timer] = undefined;
    store.update({ ...patch, [flag]: false });
  } else {
    store.update(patch);
  }
}

// The runs under way on each page.
const runs = perPage(() => ({ count: 0 }));

/**
 * Counts a run in (`on`) or out. Transcribing stays on until the last run under way has
 * ended, so a run that ends beside another leaves the failure panel's buttons refused.
 */
export function setTranscribing(context: PageContext, on: boolean, patch: Partial<TranscriptionState> = {}): void {
  const underway = runs(context.store);
  underway.count = Math.max(0, underway.count + (on ? 1 : -1));
  setCounted(context, 'transcribing', underway.count > 0, patch);
}

export function setDownloading(context: PageContext, on: boolean, patch: Partial<TranscriptionState> = {}): void {
  setCounted(context, 'downloading', on, patch);
}

/** Counts a run of the project `projectId` in (`on`) or out. */
export function setProjectRunning(context: PageContext, projectId: string, on: boolean): void {
  transcriptionStore(context).update((state) => {
    const running = [...state.runningProjects];
    const at = running.indexOf(projectId);
    if (on) running.push(projectId);
    else if (at >= 0) running.splice(at, 1);
    return { runningProjects: running };
  });
}

/** A run started by the page is under way. */
export function isTranscribing(context: PageContext): boolean {
  return transcriptionStore(context).get().transcribing;
}

/** A model download started by the page is under way. */
export function isDownloading(context: PageContext): boolean {
  return transcriptionStore(context).get().downloading;
}
