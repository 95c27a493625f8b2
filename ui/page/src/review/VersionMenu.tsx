// The version menu: Rename, Create version with refined timing, Delete.
import { useAppState, usePage, type PageContext } from '../core';
import type { Plan } from '../model';
import { refineTiming } from '../timing';
import { reviewState } from './state';
import { deleteVersion, findCompleteVersion } from './versions';

function rename(context: PageContext, version: Plan): void {
  reviewState.of(context).update({ titleText: version.title });
  context.store.update((state) => ({
    editingVersionTitleId: version.id,
    expandedVersions: state.expandedVersions.includes(version.id) ? state.expandedVersions : [...state.expandedVersions, version.id],
  }));
}

export function VersionMenu() {
  const context = usePage();
  const versionId = useAppState((state) => state.versionMenuId);
  const place = reviewState.use((state) => state.menuPlace);
  const close = () => context.store.update({ versionMenuId: null });
  // Each item acts on the version as it is when chosen, then the menu closes.
  const item = (label: string, act: (version: Plan) => void) => (
    <button
      type="button"
      role="menuitem"
      onClick={() => {
        const version = versionId === null ? undefined : findCompleteVersion(context, versionId);
        close();
        if (version) act(version);
      }}
    >
      {label}
    </button>
  );
  return (
    <div className="version-menu-layer">
      <button type="button" className="version-menu-scrim" aria-label="Close version menu" onClick={close} />
      <div className="version-menu" role="menu" style={{ left: place.left, top: place.top }}>
        {item('Rename', (version) => rename(context, version))}
        {item('Create version with refined timing', (version) => void refineTiming(context, version))}
        {item('Delete', (version) => deleteVersion(context, version))}
      </div>
    </div>
  );
}
