// The bodies of the dialog for Final Cut Pro, DaVinci Resolve and working with a recording.
import { usePage } from '../core';
import type { ResolveStatus } from '../resolve';
import { openTarget, type SetupActions } from './actions';
import { installResolveHelper, removeResolveHelper, revealDiagnostics } from './commands';

export function FinalCutBody({ actions }: { actions: SetupActions }) {
  const context = usePage();
  return (
    <>
      <div className="setup-step">
        <h3>No plugin or pairing required</h3>
        <p>Keep Final Cut Pro and Orvane open beside each other.</p>
        <ol>
          <li>In Final Cut’s browser, select one ordinary interview clip backed by its original recording.</li>
          <li>
            Drag the clip into Orvane, then choose <b>Create interview</b>.
          </li>
          <li>
            Review your story, then drag <b>Drag story to Final Cut Pro</b> into an open Final Cut timeline.
          </li>
        </ol>
        <button type="button" className="primary" disabled={actions.busy} onClick={() => actions.run(() => openTarget(context, 'final-cut'))}>
          Open Final Cut Pro
        </button>
      </div>
      <details className="setup-help">
        <summary>Supported clips &amp; alternatives</summary>
        <p>
          This preview supports ordinary, unretimed browser clips with available original media. Multicam, synced and compound
          clips are not supported in the Final Cut workflow.
        </p>
        <p>
          If dragging is unavailable, choose a recording in Orvane and use <b>Export… → Final Cut XML</b>. Keep original media
          available; use Locate recording if a drive is missing.
        </p>
        <p className="setup-hint">Opening Final Cut does not verify the transfer. End-to-end Final Cut acceptance is still pending.</p>
      </details>
    </>
  );
}

function ResolveStep({ actions, status, onClose }: { actions: SetupActions; status: ResolveStatus | null; onClose(): void }) {
  const context = usePage();
  if (status?.installed && status.helperInstalled && status.state === 'Connected') {
    return (
      <div className="setup-step">
        <h3>Setup complete</h3>
        <p>
          In Resolve, select one original interview clip and run <b>Workspace → Scripts → Orvane → 01 Send clip to Orvane</b>.
        </p>
        <button type="button" className="primary" onClick={onClose}>
          Done
        </button>
      </div>
    );
  }
  if (status?.installed && status.helperInstalled) {
    return (
      <div className="setup-step">
        <h3>Restart Resolve to finish setup</h3>
        <p>
          Run <b>Workspace → Scripts → Orvane → 03 Check connection</b>.
        </p>
        <button type="button" className="primary" disabled={actions.busy} onClick={() => actions.run(() => openTarget(context, 'davinci-resolve'))}>
          Open Resolve
        </button>
      </div>
    );
  }
  if (status?.installed) {
    return (
      <div className="setup-step">
        <h3>Set up Resolve</h3>
        <p>Install Orvane’s helper for this computer.</p>
        <button
          type="button"
          className="primary"
          disabled={actions.busy}
          onClick={() =>
            actions.run(() => installResolveHelper(context.shell), 'Helper installed. Restart Resolve, then run 03 Check connection.')
          }
        >
          Set up Resolve
        </button>
      </div>
    );
  }
  return (
    <div className="setup-step">
      <h3>Use XML workflow</h3>
      <p>DaVinci Resolve was not found. Export a DaVinci Resolve XML and import it into the project containing your original media.</p>
    </div>
  );
}

export function ResolveBody(props: { actions: SetupActions; status: ResolveStatus | null; onClose(): void }) {
  const context = usePage();
  const { actions, status } = props;
  return (
    <>
      <ResolveStep {...props} />
      <details className="setup-help">
        <summary>Connection help</summary>
        <p>{status?.message || 'Use XML workflow if Resolve cannot run the helper.'}</p>
        <div className="setup-buttons">
          <button type="button" disabled={actions.busy} onClick={() => actions.run(() => revealDiagnostics(context.shell, 'resolve'))}>
            Export diagnostics
          </button>
          <button
            type="button"
            disabled={actions.busy || status?.helperInstalled !== true}
            onClick={() => actions.run(() => removeResolveHelper(context.shell), 'Resolve helper removed.')}
          >
            Remove helper
          </button>
        </div>
      </details>
    </>
  );
}

export function RecordingBody() {
  return (
    <>
      <p>
        Choose a recording or SRT transcript to create an interview. Review your story and use <b>Export…</b> when it’s ready.
      </p>
      <p>
        No editor connection is required. Set up Premiere or Final Cut any time from <b>menu → Editing platform &amp; connections</b>.
      </p>
    </>
  );
}
