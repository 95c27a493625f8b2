// The page-wide state of story work: which flows run (counted in the core's works), the
// line and stage shown while they run, and the clock of the work that started last.
// Story requests and precise timing both write it; the screens and the editor hand-offs
// read its two flags to hold back competing work.
import { beginWork, defineSlice, perPage, useWorkRunning, worksRunning, type AppState, type PageContext, type Store } from '../core';

export const STARTING_STAGE = 'Starting the edit';

export interface StoryWorkState {
  /** Shown in the work progress line; empty when idle. */
  statusLine: string;
  /** Shown when the status line is empty. */
  stageLabel: string;
  /** When the new story request or refined-timing pass that shows the clock began (ms). */
  startedAtMs: number | null;
  /** Whole seconds since `startedAtMs`; keeps its last value once that is unset. */
  clock: number;
  /** The version whose timed copy is being made. */
  timingTarget: string | null;
}

const slice = defineSlice<StoryWorkState>(() => ({
  statusLine: '',
  stageLabel: STARTING_STAGE,
  startedAtMs: null,
  clock: 0,
  timingTarget: null,
}));

export function storyWorkStore(context: PageContext): Store<StoryWorkState> {
  return slice.of(context);
}

/** The selected part of the story work state; the component renders again when it changes. */
export const useStoryWorkState = slice.use;

export type StoryWorkKind = 'story-request' | 'refinement' | 'timing';
const STORY_WORK: StoryWorkKind[] = ['story-request', 'refinement', 'timing'];
// A refinement shows no progress of its own.
const PROGRESS_WORK: StoryWorkKind[] = ['story-request', 'timing'];

/** On while a new or resumed story request, a refinement or a refined-timing pass runs. */
export function isStoryWork(state: Pick<AppState, 'works'>): boolean {
  return worksRunning(state, ...STORY_WORK) > 0;
}

/** On while a new or resumed story request or a refined-timing pass runs. */
export function isProgressShown(state: Pick<AppState, 'works'>): boolean {
  return worksRunning(state, ...PROGRESS_WORK) > 0;
}

export function useStoryWork(): boolean {
  return useWorkRunning(...STORY_WORK);
}

export function useProgressShown(): boolean {
  return useWorkRunning(...PROGRESS_WORK);
}

export function setWorkStatus(context: PageContext, statusLine: string): void {
  storyWorkStore(context).update({ statusLine });
}

/** A job stage or progress text: the stage label and the status line both take it. */
export function setWorkStage(context: PageContext, label: string): void {
  storyWorkStore(context).update({ stageLabel: label, statusLine: label });
}

// Each page's work clock, while it ticks.
const clocks = perPage<{ timer: ReturnType<typeof setInterval> | null }>(() => ({ timer: null }));

function stopClock(context: PageContext): void {
  const clock = clocks(context.store);
  if (clock.timer !== null) clearInterval(clock.timer);
  clock.timer = null;
}

/** Starts the work clock at now: set at once, then every second while story work runs. */
export function startWorkClock(context: PageContext): void {
  const store = storyWorkStore(context);
  stopClock(context);
  const startedAtMs = Date.now();
  const tick = () => {
    if (!isStoryWork(context.store.get()) || store.get().startedAtMs === null) {
      stopClock(context);
      return;
    }
    store.update({ clock: Math.floor((Date.now() - startedAtMs) / 1000) });
  };
  store.update({ startedAtMs, clock: 0 });
  clocks(context.store).timer = setInterval(tick, 1000);
}

/**
 * Counts one story flow of `kind` as running; the function returned ends it. When the
 * last flow that shows progress has ended, the status line is emptied and the clock
 * stops at its last value.
 */
export function beginStoryWork(context: PageContext, kind: StoryWorkKind): () => void {
  const endWork = beginWork(context, kind);
  return () => {
    endWork();
    if (isProgressShown(context.store.get())) return;
    stopClock(context);
    storyWorkStore(context).update({ statusLine: '', startedAtMs: null });
  };
}
