import { useEffect, useId, useState, type ReactNode } from 'react';
import { Modal, usePage, type PlatformId } from '../core';
import { useSetupActions } from './actions';
import { Chooser } from './Chooser';
import type { PlatformSetupDialogProps } from './inputs';
import { FinalCutBody, RecordingBody, ResolveBody } from './OtherBodies';
import { readPanelInstalled, storePanelInstalled } from './panelFlag';
import { PremiereBody } from './PremiereBody';
import './editorSetup.css';

const HEADINGS: Record<PlatformId, string> = {
  premiere: 'Set up Premiere Pro',
  'final-cut': 'Set up Final Cut Pro',
  'davinci-resolve': 'Connect DaVinci Resolve',
  recording: 'Work with a recording',
};

function firstChoice({ initialPlatform, mode, firstRun, initial }: PlatformSetupDialogProps): PlatformId | null {
  if (initialPlatform) return initialPlatform;
  if (mode !== 'preference' || firstRun) return null;
  return initial;
}

/**
 * The editor setup dialog: the preferred editing platform and its connection. Closing
 * (Escape, "×", "Continue", Resolve's "Done") hands the chosen platform, else the stored
 * one, to `onDone`, with the store flag only in the preference mode.
 */
export function PlatformSetupDialog(props: PlatformSetupDialogProps) {
  const context = usePage();
  const { mode, firstRun, status, resolveStatus, error, onDone, onUse } = props;
  const headingId = useId();
  const [chosen, setChosen] = useState<PlatformId | null>(() => firstChoice(props));
  const [panelInstalled, setPanelInstalled] = useState(() => status?.panelSeen === true || readPanelInstalled(context.storage));
  const actions = useSetupActions();
  const close = () => onDone(chosen ?? props.initial, mode === 'preference');

  const panelSeen = status?.panelSeen === true;
  useEffect(() => {
    if (!panelSeen) return;
    setPanelInstalled(true);
    storePanelInstalled(context.storage);
  }, [panelSeen, context.storage]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  const choose = (platform: PlatformId | null) => {
    setChosen(platform);
    actions.setNotice('');
  };

  let body: ReactNode;
  switch (chosen) {
    case 'premiere':
      body = (
        <PremiereBody
          actions={actions}
          panelInstalled={panelInstalled}
          onPanelInstalled={() => {
            setPanelInstalled(true);
            storePanelInstalled(context.storage);
          }}
          status={status}
          error={error}
          onUse={onUse}
        />
      );
      break;
    case 'final-cut':
      body = <FinalCutBody actions={actions} />;
      break;
    case 'davinci-resolve':
      body = <ResolveBody actions={actions} status={resolveStatus} onClose={close} />;
      break;
    case 'recording':
      body = <RecordingBody />;
      break;
    default:
      body = <Chooser mode={mode} resolveInstalled={resolveStatus?.installed === true} onChoose={choose} />;
  }

  return (
    <Modal
      className="platform-setup"
      backdropClassName="editor-setup-layer"
      labelledBy={headingId}
      onClose={close}
      closeLabel="Close platform setup"
    >
      <small className="setup-eyebrow">
        {firstRun ? 'Welcome to Orvane' : mode === 'add' ? 'Add connection' : 'Editing platforms & connections'}
      </small>
      <h2 id={headingId}>{chosen ? HEADINGS[chosen] : 'Where do you edit?'}</h2>
      {chosen ? (
        <button type="button" className="quiet setup-back" onClick={() => choose(null)}>
          ← Choose a different platform
        </button>
      ) : null}
      {body}
      {actions.notice ? <p role="status">{actions.notice}</p> : null}
      {chosen && (chosen !== 'premiere' || panelInstalled) ? (
        <div className="modal-actions">
          <button type="button" className="primary" onClick={close}>
            Continue
          </button>
        </div>
      ) : null}
    </Modal>
  );
}
