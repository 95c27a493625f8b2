// The review screen's own memory: where the version menu opens and the text of the title
// being edited.
import { defineSlice } from '../core';

export interface ReviewState {
  menuPlace: { left: number; top: number };
  titleText: string;
}

export const reviewState = defineSlice<ReviewState>(() => ({
  menuPlace: { left: 0, top: 0 },
  titleText: '',
}));
