// The new-interview dialog's state (one for the whole page) and the import alert. The
// dialog's open flag is the frame's `newInterviewOpen`; the selected model is the
// page-wide one.
import { useSyncExternalStore } from 'react';
import type { PageContext } from '../frame/context';
import { createStore, type Store } from '../frame/store';
import type { MediaInspection } from '../transcription/media';
import type { FinalCutClip, PremiereSourceRequest, ResolveClipRequest } from './records';

export interface NewInterviewState {
  step: 1 | 2;
  name: string;
  sourcePath: string | null;
  inspection: MediaInspection | null;
  transcriptText: string;
  frameRate: number;
  audioStream: number | null;
  language: string;
  advancedOpen: boolean;
  timecodeOffset: string;
  cutPadding: number;
  preciseCuts: boolean;
  sample: boolean;
  premiereRequest: PremiereSourceRequest | null;
  resolveRequest: ResolveClipRequest | null;
  finalCutClip: FinalCutClip | null;
  /** The last import or creation error; empty for none. */
  importAlert: string;
  /** A creation is under way; further presses of "Create interview" are ignored. */
  creating: boolean;
  /** Where the project menu of a recent project was opened, in CSS pixels. */
  projectMenuPlace: { left: number; top: number } | null;
}

export function resetState(importAlert = ''): NewInterviewState {
  return {
    step: 1,
    name: '',
    sourcePath: null,
    inspection: null,
    transcriptText: '',
    frameRate: 25,
    audioStream: null,
    language: 'auto',
    advancedOpen: false,
    timecodeOffset: '00:00:00:00',
    cutPadding: 0.2,
    preciseCuts: true,
    sample: false,
    premiereRequest: null,
    resolveRequest: null,
    finalCutClip: null,
    importAlert,
    creating: false,
    projectMenuPlace: null,
  };
}

const stores = new WeakMap<object, Store<NewInterviewState>>();

export function interviewStore(context: Pick<PageContext, 'store'>): Store<NewInterviewState> {
  let store = stores.get(context.store);
  if (!store) {
    store = createStore(resetState());
    stores.set(context.store, store);
  }
  return store;
}

export function useInterviewState<T>(context: Pick<PageContext, 'store'>, select: (state: NewInterviewState) => T): T {
  const store = interviewStore(context);
  return useSyncExternalStore(store.subscribe, () => select(store.get()));
}

/** The import alert above the header; the editor-bridge code writes it too. */
export function setImportAlert(context: Pick<PageContext, 'store'>, text: string): void {
  interviewStore(context).update({ importAlert: text });
}

export function importAlertText(context: Pick<PageContext, 'store'>): string {
  return interviewStore(context).get().importAlert;
}
