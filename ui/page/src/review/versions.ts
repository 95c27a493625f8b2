// Hand edits of the open project's versions. Every edit goes through `updateVersion`,
// which merges the passages that now touch and saves the project at once; an edit whose
// save fails stays pending like any other change of the project.
import type { PageContext } from '../core';
import { isCompleteVersion, mergeTouchingCuts, type Plan, type ProjectDocument } from '../model';
import { editProject, holdDraft } from '../project';
import { cuesOf } from './openView';

/** The versions the review screen lists, newest first. */
export function completeVersions(document: ProjectDocument): Plan[] {
  return document.plans.filter(isCompleteVersion);
}

/** The number shown for the version at `position` (from 0, newest first): the oldest is 1. */
export function versionNumber(count: number, position: number): number {
  return count - position;
}

/** The open project's complete version with this id. */
export function findCompleteVersion(context: PageContext, versionId: string): Plan | undefined {
  const document = context.store.get().project?.document;
  return document ? completeVersions(document).find((version) => version.id === versionId) : undefined;
}

/**
 * Applies `patch` to one complete version, merges its passages that touch or overlap, and
 * saves. The project keeps only its complete versions afterwards. A failed save is shown in
 * the toast; the edit stays in the open document and pending, so the next save writes it.
 */
export function updateVersion(context: PageContext, versionId: string, patch: Partial<Plan>): void {
  const open = context.store.get().project;
  const plans = open ? versionsWithPatch(open.document, open.srtText, versionId, patch) : null;
  if (plans) editProject(context, { plans }, 'at-once');
}

/** The document's complete versions with `patch` applied to one and its passages merged; null when it has no such version. */
function versionsWithPatch(document: ProjectDocument, srtText: string, versionId: string, patch: Partial<Plan>): Plan[] | null {
  const versions = completeVersions(document);
  if (!versions.some((version) => version.id === versionId)) return null;
  const cues = cuesOf(srtText);
  return versions.map((version) => (version.id === versionId ? mergeTouchingCuts({ ...version, ...patch }, cues) : version));
}

/**
 * A field's text not committed yet would apply `patch` (made from the version as it is by
 * then) to the version once committed: Orvane holds the document as it would be. Null: no
 * such text any more.
 */
export function holdVersionDraft(context: PageContext, versionId: string, patch: ((version: Plan) => Partial<Plan> | null) | null): void {
  const srtText = context.store.get().project?.srtText ?? '';
  holdDraft(
    context,
    patch === null
      ? null
      : (document) => {
          const version = completeVersions(document).find((each) => each.id === versionId);
          const change = version ? patch(version) : null;
          const plans = change ? versionsWithPatch(document, srtText, versionId, change) : null;
          return plans ? { ...document, plans } : document;
        },
  );
}

/** The title a text gives: trimmed, none when blank. */
function titleOf(text: string): string | null {
  const title = text.trim();
  return title === '' ? null : title;
}

/** A title that is not blank after trimming becomes the version's; the title field closes either way. */
export function renameVersion(context: PageContext, version: Plan, text: string): void {
  const title = titleOf(text);
  if (title !== null) updateVersion(context, version.id, { title });
  holdVersionDraft(context, version.id, null);
  context.store.update({ editingVersionTitleId: null });
}

/** The title text typed so far, handed over as the rename would make it. */
export function holdTitleDraft(context: PageContext, version: Plan, text: string): void {
  const title = titleOf(text);
  holdVersionDraft(context, version.id, title === null ? null : () => ({ title }));
}

/**
 * Asks "Delete <title>?" and, when confirmed, removes the version from the open document
 * and saves it at once, so that a window closed right after keeps the deletion.
 */
export function deleteVersion(
  context: PageContext,
  version: Plan,
  confirm: (question: string) => boolean = (question) => window.confirm(question),
): void {
  if (!confirm(`Delete ${version.title}?`)) return;
  const document = context.store.get().project?.document;
  if (!document) return;
  editProject(context, { plans: completeVersions(document).filter((kept) => kept.id !== version.id) }, 'at-once');
}
