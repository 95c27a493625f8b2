// The project menu of a recent project, a layer over the whole page placed where the
// projects screen opened it, and the delete dialog it leads to.
import { useId } from 'react';
import { Modal, useAppState, usePage } from '../core';
import { openProjectExport } from '../export';
import { useInterviewState } from '../interview';
import { askToDelete, closeProjectMenu, deleteProject, menuEntry, renameProject, revealProject } from './menu';
import { projectMenuState } from './state';
import './projectSettings.css';

export function ProjectMenu() {
  const context = usePage();
  const path = useAppState((state) => state.projectMenuPath);
  const place = useInterviewState((state) => state.projectMenuPlace);
  if (path === null) return null;
  const withEntry = (act: (entry: NonNullable<ReturnType<typeof menuEntry>>) => void) => () => {
    const entry = menuEntry(context);
    if (entry) act(entry);
  };
  return (
    <div className="project-menu-layer">
      <button type="button" className="project-menu-scrim" aria-label="Close project menu" onClick={() => closeProjectMenu(context)} />
      <div className="project-menu" role="menu" style={place ? { left: place.left, top: place.top } : undefined}>
        <button type="button" role="menuitem" onClick={withEntry((entry) => void openProjectExport(context, entry.path))}>
          Export
        </button>
        <button type="button" role="menuitem" onClick={withEntry((entry) => void renameProject(context, entry))}>
          Rename project
        </button>
        <button type="button" role="menuitem" onClick={() => void revealProject(context, path)}>
          Show project in file manager
        </button>
        <button type="button" role="menuitem" className="danger" onClick={withEntry((entry) => askToDelete(context, entry))}>
          Delete project
        </button>
      </div>
    </div>
  );
}

/** Asks before a project goes to the Trash; neither the backdrop nor Escape closes it. */
export function DeleteProjectDialog() {
  const context = usePage();
  const entry = projectMenuState.use((state) => state.deleteEntry);
  const headingId = useId();
  if (!entry) return null;
  const cancel = () => projectMenuState.of(context).update({ deleteEntry: null });
  return (
    <Modal className="delete-project" labelledBy={headingId} onClose={cancel}>
      <h2 id={headingId}>{`Delete ${entry.name}?`}</h2>
      <p>The project files and its exports will move to Trash. Your original recording stays where it is.</p>
      <div className="modal-actions">
        <button type="button" onClick={cancel}>
          Cancel
        </button>
        <button type="button" className="primary danger" onClick={() => void deleteProject(context, entry)}>
          Move to Trash
        </button>
      </div>
    </Modal>
  );
}
