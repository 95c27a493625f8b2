import { useAppState, usePage } from '../core';
import { goToProjectOverview } from './actions';
import { BrandName } from './Brand';
import { buildLabelText } from './buildSettings';

export function Header() {
  const context = usePage();
  const screen = useAppState((state) => state.screen);
  const projectName = useAppState((state) => state.project?.document.name ?? null);
  return (
    <header className="orvane-header">
      <button
        type="button"
        className="menu-orb"
        aria-label="Open menu"
        onClick={() => context.store.update({ drawerOpen: true })}
      >
        <span aria-hidden="true" />
        <span aria-hidden="true" />
        <span aria-hidden="true" />
      </button>
      <button
        type="button"
        className="brand-lockup"
        aria-label="Go to project overview"
        onClick={() => goToProjectOverview(context)}
      >
        <BrandName className="brand" />
      </button>
      {projectName !== null && screen !== 'projects' ? <span className="project-title">{projectName}</span> : null}
      <span className="header-spacer" />
      <span className="demo-build">{buildLabelText()}</span>
    </header>
  );
}
