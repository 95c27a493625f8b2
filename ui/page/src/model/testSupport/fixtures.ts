// Small builders for passages and versions in tests.

import type { Cue, Cut, Plan } from '../types';

let counter = 0;

export function makeCut(fields: Partial<Cut> = {}): Cut {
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
  };
}

export function makePlan(cuts: Cut[], fields: Partial<Plan> = {}): Plan {
  return { cuts, provider: 'manual', ...fields };
}

/** Cues laid end to end, each `length` seconds, with the given texts. */
export function contiguousCues(texts: string[], length = 2, from = 0): Cue[] {
  return texts.map((text, i) => ({ id: `cue-${i + 1}`, start: from + i * length, end: from + (i + 1) * length, text }));
}
