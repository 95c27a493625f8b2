// The screens' small rules: the target length read from its field (and whether what is
// typed may still become one), where the version menu opens, and when a version cannot be
// handed to its editor.
import { placeMenu } from '../core';
import type { Plan, ResolvedCut } from '../model';

export const TARGET_MINUTES = { min: 1, max: 20 } as const;

/** The field's number, 1 when it reads as 0 or as no number, limited to 1 to 20 minutes. */
export function targetLengthFrom(fieldText: string): number {
  const value = fieldText.trim() === '' ? 0 : Number(fieldText);
  if (!Number.isFinite(value) || value === 0) return TARGET_MINUTES.min;
  return Math.min(TARGET_MINUTES.max, Math.max(TARGET_MINUTES.min, value));
}

// What a number field may hold on its way to a number: digits, a decimal point or comma,
// and a sign ("2.", "-"). A letter, "e" included, is no number on its way.
const NUMBER_TYPING = /^[0-9.,+-]*$/;

/**
 * Whether text typed into the target length may still become a number. Only the typed
 * characters can tell: the web engine shows a number field's unfinished text nowhere else.
 */
export function mayBecomeNumber(typed: string | null): boolean {
  return typed === null || NUMBER_TYPING.test(typed);
}

/** The text an input event put into its field, or null when it names none (a deletion, say). */
export function insertedText(event: Event): string | null {
  return 'data' in event && typeof event.data === 'string' ? event.data : null;
}

/** The version menu's place: below the "•••" button, kept inside the window. */
export function versionMenuPlace(
  button: { right: number; bottom: number },
  window: { width: number; height: number },
): { left: number; top: number } {
  return placeMenu(button, window, { fromButtonRight: 132, fromWindowRight: 144, fromWindowBottom: 116 });
}

/**
 * A version is not handed to its editor while story work runs, while it is being prepared,
 * or while any of its shown passages fails the transcript check with a warning.
 */
export function handOffBlocked(storyWorkRunning: boolean, version: Plan, passages: readonly ResolvedCut[]): boolean {
  if (storyWorkRunning) return true;
  if (version.processing !== undefined && version.processing !== null) return true;
  return passages.some((passage) => passage.validation.status === 'warning');
}
