// Passage editing's memory: the passage picker (its version, search, picked cues and the
// list's scroll position per project) and the passage being dragged with its drop target.
import { defineSlice } from '../core';

export interface PassagesState {
  /** The version the picker adds to; the picker is open while one is set. */
  pickerVersionId: string | null;
  search: string;
  pickedCueIds: readonly string[];
  scrollTopByProject: Readonly<Record<string, number>>;
  dragged: string | null;
  dropTarget: string | null;
}

export const passagesState = defineSlice<PassagesState>(() => ({
  pickerVersionId: null,
  search: '',
  pickedCueIds: [],
  scrollTopByProject: {},
  dragged: null,
  dropTarget: null,
}));
