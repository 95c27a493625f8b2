// The project menu's own state: the project that the delete dialog asks about. Which
// project's menu is open, and where, is kept by the frame (Escape closes it) and by the
// projects screen that opens it.
import { defineSlice } from '../core';
import type { RecentProject } from '../model';

export interface ProjectMenuState {
  deleteEntry: RecentProject | null;
}

export const projectMenuState = defineSlice<ProjectMenuState>(() => ({ deleteEntry: null }));
