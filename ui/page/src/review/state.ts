// The review screen's own memory: where the version menu opens, the text of the title
// being edited, and the "Make new version" text typed under each version (kept for as
// long as the window lives, never saved).
import { defineSlice } from '../core';

export interface ReviewState {
  menuPlace: { left: number; top: number };
  titleText: string;
  feedbackTexts: Readonly<Record<string, string>>;
}

export const reviewState = defineSlice<ReviewState>(() => ({
  menuPlace: { left: 0, top: 0 },
  titleText: '',
  feedbackTexts: {},
}));
