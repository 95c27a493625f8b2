// Story work belongs to the project that started it: its saves follow that project, and
// the screen, the open versions and the toast change only while it is still the open one.
import type { PageContext } from '../core';
import type { OpenProject } from '../model';
import type { WorkOwner } from '../project';

export function workOwner(open: OpenProject): WorkOwner {
  return { projectId: open.document.id, folder: open.folder ?? '' };
}

/** Whether the project with this document id is the open one. */
export function isStillOpen(context: PageContext, projectId: string): boolean {
  return context.store.get().project?.document.id === projectId;
}
