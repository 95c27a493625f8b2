// Small builders for passages and versions in tests.

import { sourceSeconds, type Cue, type Cut, type Plan, type SourceSeconds, type StorySeconds } from '../types';

/** A record as test tables write it: its times as plain numbers. */
export type PlainTimes<T> = {
  [K in keyof T]: T[K] extends SourceSeconds | StorySeconds | undefined ? number | Extract<T[K], undefined> : T[K];
};

let counter = 0;

export function makeCut(fields: PlainTimes<Partial<Cut>> = {}): Cut {
  counter++;
  return {
    id: `cut-${counter}`,
    name: `Passage ${counter}`,
    startCueId: 'cue-1',
    endCueId: 'cue-1',
    quote: '',
    confidence: 1,
    notes: '',
    ...fields,
  } as Cut;
}

export function makePlan(cuts: Cut[], fields: Partial<Plan> = {}): Plan {
  return { cuts, provider: 'manual', ...fields };
}

/** Cues laid end to end, each `length` seconds, with the given texts. */
export function contiguousCues(texts: string[], length = 2, from = 0): Cue[] {
  return texts.map((text, i) => ({
    id: `cue-${i + 1}`,
    start: sourceSeconds(from + i * length),
    end: sourceSeconds(from + (i + 1) * length),
    text,
  }));
}
