// The page-wide transcription and model-download state. One instance per page, kept
// beside the page's shared store; the elapsed counters tick here, so they run whatever
// is on screen.
import { useSyncExternalStore } from 'react';
import type { PageContext } from '../frame/context';
import { createStore, type Store } from '../frame/store';
import type { MediaInspection } from './media';

export interface CurrentTranscription {
  jobId: string;
  projectId: string;
}

export interface TranscriptionState {
  /** The run whose progress the page shows. */
  currentTranscription: CurrentTranscription | null;
  transcribing: boolean;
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

interface Held {
  store: Store<TranscriptionState>;
  counters: Counters;
}

const held = new WeakMap<object, Held>();

function heldFor(context: Pick<PageContext, 'store'>): Held {
  let entry = held.get(context.store);
  if (!entry) {
    entry = { store: createStore(initialTranscriptionState()), counters: {} };
    held.set(context.store, entry);
  }
  return entry;
}

export function transcriptionStore(context: Pick<PageContext, 'store'>): Store<TranscriptionState> {
  return heldFor(context).store;
}

export function useTranscriptionState<T>(context: Pick<PageContext, 'store'>, select: (state: TranscriptionState) => T): T {
  const store = transcriptionStore(context);
  return useSyncExternalStore(store.subscribe, () => select(store.get()));
}

/** Turning a flag on restarts its counter at 0; turning it off stops the counter. */
function setCounted(
  context: Pick<PageContext, 'store'>,
  flag: 'transcribing' | 'downloading',
  on: boolean,
  patch: Partial<TranscriptionState> = {},
): void {
  const { store, counters } = heldFor(context);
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

export function setTranscribing(context: Pick<PageContext, 'store'>, on: boolean, patch: Partial<TranscriptionState> = {}): void {
  setCounted(context, 'transcribing', on, patch);
}

export function setDownloading(context: Pick<PageContext, 'store'>, on: boolean, patch: Partial<TranscriptionState> = {}): void {
  setCounted(context, 'downloading', on, patch);
}

/** A run started by the page is under way (the first run to end turns this off). */
export function isTranscribing(context: Pick<PageContext, 'store'>): boolean {
  return transcriptionStore(context).get().transcribing;
}

/** A model download started by the page is under way. */
export function isDownloading(context: Pick<PageContext, 'store'>): boolean {
  return transcriptionStore(context).get().downloading;
}
