import { useId } from 'react';
import { Modal, useAppState, usePage, type SpeechModelId } from '../core';

const MODEL_CHOICES: { value: SpeechModelId; label: string }[] = [
  { value: 'large-v3-turbo', label: 'Fast — large-v3-turbo' },
  { value: 'large-v3', label: 'Highest accuracy — large-v3' },
];

/** The App settings dialog: only its close button closes it, and nothing is stored. */
export function AppSettings() {
  const context = usePage();
  const selectedModel = useAppState((state) => state.selectedModel);
  const installed = useAppState((state) => state.modelStatus?.modelInstalled === true);
  const choiceId = useId();
  return (
    <Modal
      className="settings"
      labelledBy={`${choiceId}-heading`}
      closeLabel="Close"
      onClose={() => context.store.update({ appSettingsOpen: false })}
    >
      <h2 id={`${choiceId}-heading`}>Settings</h2>
      <label htmlFor={choiceId}>Transcriber model</label>
      <select
        id={choiceId}
        value={selectedModel}
        onChange={(event) => context.store.update({ selectedModel: event.target.value as SpeechModelId, modelStatus: null })}
      >
        {MODEL_CHOICES.map((choice) => (
          <option key={choice.value} value={choice.value}>
            {choice.label}
          </option>
        ))}
      </select>
      <p className="settings-note">
        {installed ? 'Selected local transcriber ready' : 'Download the selected transcriber when creating a media project'}
      </p>
    </Modal>
  );
}
