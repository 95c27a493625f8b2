import type { EditorSetupMode, PlatformId } from '../core';

interface Choice {
  platform: PlatformId;
  name: string;
  line: string;
}

/** The platform choices: every editor, and "Decide later" except when adding a connection. */
export function Chooser({ mode, resolveInstalled, onChoose }: { mode: EditorSetupMode; resolveInstalled: boolean; onChoose(platform: PlatformId): void }) {
  const choices: Choice[] = [
    { platform: 'premiere', name: 'Premiere Pro', line: 'Install the companion panel, then connect.' },
    { platform: 'final-cut', name: 'Final Cut Pro', line: 'Use the built-in drag workflow.' },
    {
      platform: 'davinci-resolve',
      name: 'DaVinci Resolve',
      line: resolveInstalled ? 'Set up the Resolve helper.' : 'Use the XML workflow.',
    },
  ];
  if (mode !== 'add') choices.push({ platform: 'recording', name: 'Decide later', line: 'Import a recording or transcript.' });
  return (
    <>
      <p>
        {mode === 'connections'
          ? 'Manage an editor connection, or add another one. Your preferred editor stays the same.'
          : 'Choose your editing app. You can change your preference later.'}
      </p>
      <div className="setup-choices">
        {choices.map((choice) => (
          <button type="button" key={choice.platform} onClick={() => onChoose(choice.platform)}>
            <b>{choice.name}</b>
            <span>{choice.line}</span>
          </button>
        ))}
      </div>
    </>
  );
}
