// The update banner at the bottom right: the offer, the download, the restart and why an
// install failed. Hidden while the page is busy; its state is kept meanwhile.
import { useEffect, type ReactNode } from 'react';
import { useBusy, usePage } from '../core';
import {
  backToOffer,
  checkAgain,
  downloadPercent,
  forgetUpdate,
  installUpdate,
  restartIntoUpdate,
  updateBanner,
} from './state';

/** The one check runs this long after the banner (and so the page) has started. */
export const CHECK_DELAY_MS = 2500;

function Banner({ label, heading, children }: { label: string; heading: string; children: ReactNode }) {
  return (
    <aside className="app-update" aria-label={label} aria-live="polite">
      <h2>{heading}</h2>
      {children}
    </aside>
  );
}

export function UpdateBanner() {
  const context = usePage();
  const busy = useBusy();
  const state = updateBanner.use((banner) => banner);

  useEffect(() => {
    if (!context.shell.insideShell) return;
    const timer = setTimeout(() => void checkAgain(context), CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [context]);

  if (busy || state.checking) return null;
  if (state.checkFailed) {
    return (
      <Banner label="Orvane update check" heading="Couldn’t check for an update">
        <p>Your current app is unchanged. Check your connection, then try again.</p>
        <div className="app-update-actions">
          <button type="button" className="quiet" onClick={() => void checkAgain(context)}>
            Check again
          </button>
        </div>
      </Banner>
    );
  }
  const { update } = state;
  if (!update) return null;

  switch (state.phase) {
    case 'idle':
      return (
        <Banner label="Orvane update" heading={`Orvane ${update.version} is ready`}>
          <p>{update.notes?.trim() || 'A tested update is ready to install.'}</p>
          <div className="app-update-actions">
            <button type="button" className="quiet" onClick={() => forgetUpdate(context)}>
              Later
            </button>
            <button type="button" className="primary" onClick={() => void installUpdate(context)}>
              Install update
            </button>
          </div>
        </Banner>
      );
    case 'downloading': {
      const percent = downloadPercent(state.downloaded, state.total);
      return (
        <Banner label="Orvane update" heading={percent === null ? 'Downloading update…' : `Downloading update · ${percent}%`}>
          <p>You can keep reading while this downloads. Installation starts once it has finished.</p>
          <div className="app-update-progress">
            <div style={percent === null ? undefined : { width: `${percent}%` }} />
          </div>
        </Banner>
      );
    }
    case 'installed':
      return (
        <Banner label="Orvane update" heading="Update installed">
          <p>Restart Orvane to use version {update.version}.</p>
          <div className="app-update-actions">
            <button type="button" className="primary" onClick={() => void restartIntoUpdate(context)}>
              Restart now
            </button>
          </div>
        </Banner>
      );
    case 'failed':
      return (
        <Banner label="Orvane update" heading="Couldn’t install the update">
          <p>Your current app is unchanged. Try again, or open Update details and send us the message there.</p>
          {state.detail !== '' ? (
            <details className="app-update-detail">
              <summary>Update details</summary>
              <code>{state.detail}</code>
            </details>
          ) : null}
          <div className="app-update-actions">
            <button type="button" className="quiet" onClick={() => backToOffer(context)}>
              Try again
            </button>
            <button type="button" className="quiet" onClick={() => forgetUpdate(context)}>
              Later
            </button>
          </div>
        </Banner>
      );
    default: {
      const unreachable: never = state.phase;
      return unreachable;
    }
  }
}
