// The page's frame: one main element whose children are the places where the header, the
// drawer, App settings and every feature's screens and dialogs mount, in a fixed order.
import { useEffect } from 'react';
import { MOUNT_PLACES, MountedAt, useAppState, usePage } from '../core';
import { checkPersonalisation, closeOnEscape } from './actions';

export function Frame() {
  const context = usePage();
  const finalCutHover = useAppState((state) => state.finalCutHover);

  // Escape works for the page's whole life, inside the shell or not.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeOnEscape(context);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [context]);

  // The welcome record is taken as known once the frame is first shown.
  useEffect(() => {
    if (context.shell.insideShell) checkPersonalisation(context);
  }, [context]);

  return (
    <main className={finalCutHover ? 'orvane-app fcp-hover' : 'orvane-app'}>
      {MOUNT_PLACES.map((place) => (
        <MountedAt key={place} place={place} />
      ))}
    </main>
  );
}
