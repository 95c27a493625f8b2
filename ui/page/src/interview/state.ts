// The new-interview dialog's state, one for the whole page. The selected model is the
// page-wide one, and the import alert is the page's (it is written by the editor-bridge
// code too).
import { defineSlice, type PageContext, type Store } from '../core';
import type { MediaInspection } from '../transcription';
import type { FinalCutClip, PremiereSourceRequest, ResolveClipRequest } from './records';

export interface NewInterviewState {
  /** The dialog is shown; closing only hides it, and the members keep their values. */
  open: boolean;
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
  /** A creation is under way; further presses of "Create interview" are ignored. */
  creating: boolean;
  /** Where the project menu of a recent project was opened, in CSS pixels. */
  projectMenuPlace: { left: number; top: number } | null;
}

/** The members of an emptied dialog, still closed. */
export function resetState(): NewInterviewState {
  return {
    open: false,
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
    creating: false,
    projectMenuPlace: null,
  };
}

const slice = defineSlice(() => resetState());

export function interviewStore(context: PageContext): Store<NewInterviewState> {
  return slice.of(context);
}

/** The selected part of the dialog's state; the component renders again when it changes. */
export const useInterviewState = slice.use;
