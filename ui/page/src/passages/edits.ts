// Hand edits of a version's passages, each applied and saved through updateVersion. They
// look the version up when they run, so an edit always starts from the stored passages.
import type { PageContext } from '../core';
import { passageTitle, type Cue, type Cut, type Plan } from '../model';
import { findCompleteVersion, holdVersionDraft, updateVersion } from '../review';
import { passagesState } from './state';

export type PassageSide = 'start' | 'end';

/** A timing field's text as seconds: an emptied field reads as 0. */
export function fieldSeconds(text: string): number {
  return text.trim() === '' ? 0 : Number(text);
}

/** Sets a hand-set boundary (never below 0); a value that is not a finite number changes nothing. */
export function setPassageTime(context: PageContext, versionId: string, passageId: string, side: PassageSide, seconds: number): void {
  if (!Number.isFinite(seconds)) return;
  const version = findCompleteVersion(context, versionId);
  const patch = version ? passageTimePatch(version, passageId, side, seconds) : null;
  if (patch) updateVersion(context, versionId, patch);
}

function passageTimePatch(version: Plan, passageId: string, side: PassageSide, seconds: number): Partial<Plan> | null {
  if (!Number.isFinite(seconds) || !version.cuts.some((cut) => cut.id === passageId)) return null;
  const member = side === 'start' ? 'manualStart' : 'manualEnd';
  return { cuts: version.cuts.map((cut) => (cut.id === passageId ? { ...cut, [member]: Math.max(0, seconds) } : cut)) };
}

/**
 * A time typed into a passage's field and not committed yet, handed over as its commit
 * would make the version; null once the field is committed or left.
 */
export function holdPassageTimeDraft(context: PageContext, versionId: string, passageId: string, side: PassageSide, seconds: number | null): void {
  holdVersionDraft(context, versionId, seconds === null ? null : (version) => passageTimePatch(version, passageId, side, seconds));
}

/**
 * Moves a passage to where the target stands: one moved down lands just after the target,
 * one moved up just before it. Nothing happens when either is not in the version.
 */
export function movePassage(context: PageContext, versionId: string, movedId: string, targetId: string): void {
  const version = findCompleteVersion(context, versionId);
  if (!version || movedId === targetId) return;
  const from = version.cuts.findIndex((cut) => cut.id === movedId);
  const to = version.cuts.findIndex((cut) => cut.id === targetId);
  if (from < 0 || to < 0) return;
  const cuts = [...version.cuts];
  const [moved] = cuts.splice(from, 1);
  cuts.splice(to, 0, moved!);
  updateVersion(context, versionId, { cuts });
}

export function removePassage(context: PageContext, versionId: string, passageId: string): void {
  const version = findCompleteVersion(context, versionId);
  if (!version) return;
  updateVersion(context, versionId, { cuts: version.cuts.filter((cut) => cut.id !== passageId) });
}

/** "Add passage": the picker opens for the version with nothing picked. */
export function openPicker(context: PageContext, versionId: string): void {
  passagesState.of(context).update({ pickerVersionId: versionId, pickedCueIds: [] });
}

export function closePicker(context: PageContext): void {
  passagesState.of(context).update({ pickerVersionId: null });
}

export function togglePickedCue(context: PageContext, cueId: string): void {
  const state = passagesState.of(context);
  const picked = state.get().pickedCueIds;
  state.update({ pickedCueIds: picked.includes(cueId) ? picked.filter((id) => id !== cueId) : [...picked, cueId] });
}

/** The transcript's cues whose text contains the search text, regardless of case, in transcript order. */
export function searchCues(cues: readonly Cue[], search: string): Cue[] {
  const wanted = search.toLowerCase();
  return cues.filter((cue) => cue.text.toLowerCase().includes(wanted));
}

/**
 * Appends one passage per picked cue, in transcript order, to the version; then the picked
 * cues are cleared and the picker closes. Added cues that touch merge like any edit.
 */
export function addPickedPassages(context: PageContext, versionId: string, cues: readonly Cue[]): void {
  const state = passagesState.of(context);
  const version = findCompleteVersion(context, versionId);
  const picked = new Set(state.get().pickedCueIds);
  const added: Cut[] = cues
    .filter((cue) => picked.has(cue.id))
    .map((cue) => ({
      id: context.fresh.uuid(),
      name: passageTitle(cue.text),
      startCueId: cue.id,
      endCueId: cue.id,
      quote: cue.text,
      confidence: 1,
      notes: 'Added manually',
    }));
  if (!version || added.length === 0) return;
  updateVersion(context, versionId, { cuts: [...version.cuts, ...added] });
  state.update({ pickedCueIds: [], pickerVersionId: null });
}
