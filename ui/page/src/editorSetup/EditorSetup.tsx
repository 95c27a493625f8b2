import { useAppState, usePage, type PlatformId } from '../core';
import { choosePlatform } from '../frame';
import { openIncomingPremiereClip, usePremiereStatusSource, type ListedRequest } from '../premiere';
import { useResolveState } from '../resolve';
import { recordUsage } from '../service';
import { PlatformSetupDialog } from './PlatformSetupDialog';

/** The editor setup dialog as the frame opens it, fed by the two status polls. */
export function EditorSetup() {
  const context = usePage();
  const setup = useAppState((state) => state.editorSetup);
  const preference = useAppState((state) => state.platformPreference);
  const premiere = usePremiereStatusSource();
  const resolveStatus = useResolveState((state) => state.status);
  const resolveError = useResolveState((state) => state.error);
  return (
    <PlatformSetupDialog
      mode={setup.mode}
      firstRun={!preference.completed}
      initial={preference.platform}
      initialPlatform={setup.initialPlatform}
      status={premiere.status}
      resolveStatus={resolveStatus}
      error={premiere.error || resolveError}
      onDone={(platform: PlatformId, store: boolean) => choosePlatform(context, platform, store, (name, data) => recordUsage(context, name, data))}
      onUse={(request) => openIncomingPremiereClip(context, request as ListedRequest)}
    />
  );
}
