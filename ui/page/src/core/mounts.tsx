// The places where the page's screens, dialogs and bars mount, in the frame's order (the
// order of the children of its main element, which the layering of the page relies on).
// Features register their components into places; the frame renders the places.
import type { ComponentType } from 'react';
import { useAppState } from './pageContext';
import type { AppState } from './state';

export const MOUNT_PLACES = [
  'update-banner',
  'premiere-pairing',
  'editor-setup',
  'getting-started',
  'transcriber-tool',
  'import-alert',
  'final-cut-source-bar',
  'story-progress',
  'story-attention',
  'header',
  'model-download-status',
  'export-progress',
  'drawer',
  'help',
  'privacy',
  'app-settings',
  'projects-screen',
  'vision-screen',
  'review-screen',
  'new-interview',
  'export-dialog',
  'project-settings',
  'guide-and-version-menu',
  'project-menu',
  'passage-picker',
  'kept-edits',
] as const;

export type MountPlace = (typeof MOUNT_PLACES)[number];

interface Mount {
  component: ComponentType;
  /** The component is mounted only while this holds of the shared state; always when absent. */
  shownWhile?: (state: AppState) => boolean;
}

const mounts = new Map<MountPlace, Mount[]>();

/**
 * Mounts `component` at `place`, after anything registered there before. A component that
 * shows itself by a member of its own slice leaves `shownWhile` out and renders nothing
 * while it is hidden.
 */
export function registerMount(place: MountPlace, component: ComponentType, shownWhile?: (state: AppState) => boolean): void {
  const list = mounts.get(place) ?? [];
  list.push(shownWhile ? { component, shownWhile } : { component });
  mounts.set(place, list);
}

function Mounted({ mount }: { mount: Mount }) {
  const shown = useAppState((state) => mount.shownWhile?.(state) ?? true);
  const Component = mount.component;
  return shown ? <Component /> : null;
}

/** What is registered at `place`, in the order it was registered. */
export function MountedAt({ place }: { place: MountPlace }) {
  return (
    <>
      {(mounts.get(place) ?? []).map((mount, index) => (
        <Mounted key={index} mount={mount} />
      ))}
    </>
  );
}
