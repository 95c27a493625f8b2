// Story work belongs to the project that started it: its saves follow that project, and
// the screen, the open versions and the toast change only while it is still the open one.
// A copy of the project's folder has the same document id and is another project.
import type { PageContext } from '../core';
import type { OpenProject } from '../model';
import { isWorkOwner, type WorkOwner } from '../project';

export function workOwner(open: OpenProject): WorkOwner {
  return { projectId: open.document.id, folder: open.folder ?? '' };
}

/** Whether the project that started the work (the same id in the same folder) is the open one. */
export function isStillOpen(context: PageContext, owner: WorkOwner): boolean {
  const open = context.store.get().project;
  return open !== null && isWorkOwner(open, owner);
}
