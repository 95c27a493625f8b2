// Hand edits of the open project's versions. Every edit goes through `updateVersion`,
// which merges the passages that now touch and saves the project at once; an edit whose
// save fails stays pending like any other change of the project.
import type { PageContext } from '../core';
import { isCompleteVersion, mergeTouchingCuts, type Plan, type ProjectDocument } from '../model';
import { editProject } from '../project';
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
  if (!open) return;
  const versions = completeVersions(open.document);
  if (!versions.some((version) => version.id === versionId)) return;
  const cues = cuesOf(open.srtText);
  const plans = versions.map((version) => (version.id === versionId ? mergeTouchingCuts({ ...version, ...patch }, cues) : version));
  editProject(context, { plans }, 'at-once');
}

/** A title that is not blank after trimming becomes the version's; the title field closes either way. */
export function renameVersion(context: PageContext, version: Plan, text: string): void {
  const title = text.trim();
  if (title !== '') updateVersion(context, version.id, { title });
  context.store.update({ editingVersionTitleId: null });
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
