import { usePage, valid } from '../core';
import { openTarget, type SetupActions } from './actions';
import { disconnectPremiere, revealDiagnostics, revealInFinder, revealPremiereAsset } from './commands';
import type { PremiereRequestView, PremiereStatusView } from './inputs';
import { systemName } from './platformName';

export const INSTALLER_FILE = 'Orvane-Premiere-0.1.10.ccx';

interface PremiereBodyProps {
  actions: SetupActions;
  panelInstalled: boolean;
  onPanelInstalled(): void;
  status: PremiereStatusView | null;
  error: string;
  onUse(request: PremiereRequestView): void;
}

function Workflow({ actions, status }: Pick<PremiereBodyProps, 'actions' | 'status'>) {
  const context = usePage();
  return (
    <div className="setup-step">
      <small>Premiere workflow</small>
      <h3>Connect and create your story</h3>
      <ol>
        <li>
          In Premiere, open <b>Window → UXP Plugins → Orvane</b>.
        </li>
        <li>
          Click <b>Connect to Orvane</b> and allow the connection here after checking the code.
        </li>
        <li>
          Open a saved project, select an original recording in the Project panel, then click <b>Use selected clip</b>.
        </li>
        <li>In Orvane, create and review your story.</li>
        <li>
          Click <b>Send to Premiere</b>, then create the rough-cut sequence in the plugin.
        </li>
      </ol>
      <button
        type="button"
        className="primary"
        disabled={actions.busy}
        onClick={() => actions.run(() => openTarget(context, 'premiere'), 'Premiere opened. Find Orvane under Window → UXP Plugins.')}
      >
        Open Premiere Pro
      </button>
      {status?.state === 'Connected' ? <p>Panel connected. Continue when you are ready.</p> : null}
    </div>
  );
}

function Install({ actions, onPanelInstalled }: Pick<PremiereBodyProps, 'actions' | 'onPanelInstalled'>) {
  const context = usePage();
  return (
    <div className="setup-step">
      <small>Step 1 of 2</small>
      <h3>Install the Premiere plugin</h3>
      <p>Open the installer below and finish installation in Creative Cloud. Then return here.</p>
      <button
        type="button"
        className="primary"
        disabled={actions.busy}
        onClick={() =>
          actions.run(
            () => openTarget(context, 'premiere-installer'),
            'Installer opened. Finish installation in Creative Cloud, then click “I’ve installed the plugin”.',
          )
        }
      >
        Install Premiere plugin
      </button>
      <button type="button" onClick={onPanelInstalled}>
        I’ve installed the plugin
      </button>
    </div>
  );
}

function Troubleshooting({ actions, status, error, onUse }: Pick<PremiereBodyProps, 'actions' | 'status' | 'error' | 'onUse'>) {
  const context = usePage();
  const localError = typeof status?.local?.error === 'string' ? status.local.error : '';
  const folderProblem = status?.folderProblem ?? '';
  return (
    <details className="setup-help">
      <summary>Having trouble installing the plugin?</summary>
      <h4>If the install button did not open Creative Cloud</h4>
      <p>
        Click <b>Show plugin installer</b>. A file manager window will open with one file named <b>{INSTALLER_FILE}</b>.
        Double-click that file, then click <b>Install</b> in Creative Cloud. When it finishes, return here and choose{' '}
        <b>I’ve installed the plugin</b>.
      </p>
      <button
        type="button"
        disabled={actions.busy}
        onClick={() =>
          actions.run(
            () => revealPremiereAsset(context.shell, 'panel'),
            `The file manager opened the plugin installer. Double-click ${INSTALLER_FILE}, then click Install in Creative Cloud.`,
          )
        }
      >
        Show plugin installer
      </button>
      <details className="setup-help">
        <summary>Connection troubleshooting</summary>
        <p>
          If connection help asks you to choose a folder, open <b>Help → Advanced connection</b> in the Premiere panel. Then
          click <b>Reveal connection folder</b> below and choose that same folder in the panel.
        </p>
        <div className="setup-buttons">
          <button
            type="button"
            disabled={actions.busy || status === null}
            onClick={() => actions.run(() => revealInFinder(context.shell, status?.folder))}
          >
            Reveal connection folder
          </button>
          <button type="button" disabled={actions.busy} onClick={() => actions.run(() => revealDiagnostics(context.shell, 'premiere'))}>
            Export diagnostics
          </button>
          <button
            type="button"
            disabled={actions.busy}
            onClick={() =>
              actions.run(
                () => disconnectPremiere(context.shell),
                'Automatic pairing revoked. To remove a folder connection too, click Disconnect in the Premiere panel’s Help menu.',
              )
            }
          >
            Disconnect Premiere
          </button>
        </div>
        {folderProblem ? <p role="alert">{folderProblem}</p> : null}
        {localError ? <p role="alert">{localError}</p> : null}
        {error ? <p role="alert">{error}</p> : null}
      </details>
      <button
        type="button"
        disabled={actions.busy}
        onClick={() =>
          actions.run(
            () => revealPremiereAsset(context.shell, 'sample'),
            'Import this sample into Premiere, select it in the Project panel, and click Use selected clip. Its prepared story requires no AI request.',
          )
        }
      >
        Try sample interview
      </button>
      {(status?.requests ?? []).map((request, index) => (
        <div className="setup-request" key={`${request.jobId}-${index}`}>
          <span>{sourceName(request.source)}</span>
          <button type="button" disabled={actions.busy} onClick={() => actions.run(() => onUse(request))}>
            Open incoming clip
          </button>
        </div>
      ))}
    </details>
  );
}

const SOURCE_NAME = valid.orEmpty(valid.objectOnly({ name: valid.withDefault(valid.string, () => '') }));

/** The name a clip request gives its recording; empty when it gives none. */
function sourceName(source: unknown): string {
  return SOURCE_NAME.validate(source).name;
}

/** Installing the panel and opening Premiere Pro, with the connection's troubleshooting. */
export function PremiereBody(props: PremiereBodyProps) {
  return (
    <>
      <p className="setup-hint">{`Premiere 26.3 or newer · ${systemName()}`}</p>
      {props.panelInstalled ? <Workflow {...props} /> : <Install {...props} />}
      <Troubleshooting {...props} />
    </>
  );
}
