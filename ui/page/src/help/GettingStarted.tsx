// Getting started: which editors and sources the user works with, the editors' setup, and
// the speech-model download for recordings. It ends only through "Skip for now" or
// "Finish"; each opening starts at step 1 with nothing chosen.
import { useState } from 'react';
import { Modal, type PlatformId, type SourceTypeId } from '../core';

export type EditorId = Exclude<PlatformId, 'recording'>;

export const EDITOR_CHOICES: readonly { id: EditorId; label: string }[] = [
  { id: 'premiere', label: 'Premiere Pro' },
  { id: 'final-cut', label: 'Final Cut Pro' },
  { id: 'davinci-resolve', label: 'DaVinci Resolve' },
];

export const SOURCE_CHOICES: readonly { id: SourceTypeId; label: string }[] = [
  { id: 'video', label: 'Video' },
  { id: 'audio', label: 'Audio' },
  { id: 'subtitles', label: 'Subtitles' },
];

export interface GettingStartedProps {
  welcomeName: string;
  download: () => void;
  connect: (editor: EditorId) => void;
  done: (editors: PlatformId[], sources: SourceTypeId[]) => void;
}

/** Four steps while an editor is chosen (the fourth sets them up), three otherwise. */
export function stepCount(editors: readonly EditorId[]): number {
  return editors.length > 0 ? 4 : 3;
}

function toggled<T>(list: readonly T[], id: T): T[] {
  return list.includes(id) ? list.filter((item) => item !== id) : [...list, id];
}

function Choices<T extends string>({
  choices,
  chosen,
  onToggle,
}: {
  choices: readonly { id: T; label: string }[];
  chosen: readonly T[];
  onToggle: (id: T) => void;
}) {
  return (
    <div className="setup-choices">
      {choices.map((choice) => (
        <button
          key={choice.id}
          type="button"
          className={chosen.includes(choice.id) ? 'selected' : ''}
          aria-pressed={chosen.includes(choice.id)}
          onClick={() => onToggle(choice.id)}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}

export function GettingStarted({ welcomeName, download, connect, done }: GettingStartedProps) {
  const [step, setStep] = useState(1);
  const [editors, setEditors] = useState<EditorId[]>([]);
  const [sources, setSources] = useState<SourceTypeId[]>([]);
  const count = stepCount(editors);
  const last = step >= count;
  const finish = () => done(editors.length > 0 ? editors : ['recording'], sources);
  const advance = () => {
    if (step === 3 && (sources.includes('video') || sources.includes('audio'))) download();
    if (last) finish();
    else setStep(step + 1);
  };

  let heading: string;
  let content;
  switch (step) {
    case 1:
      heading = `Welcome, ${welcomeName}`;
      content = <p>Let’s set up Orvane around the way you work.</p>;
      break;
    case 2:
      heading = 'Where do you edit?';
      content = (
        <>
          <p>Select every editor you use. You can change this later.</p>
          <Choices choices={EDITOR_CHOICES} chosen={editors} onToggle={(id) => setEditors((list) => toggled(list, id))} />
        </>
      );
      break;
    case 3:
      heading = 'What will you work with?';
      content = (
        <>
          <p>Select the source types you expect to use.</p>
          <Choices choices={SOURCE_CHOICES} chosen={sources} onToggle={(id) => setSources((list) => toggled(list, id))} />
        </>
      );
      break;
    default:
      heading = 'Connect your editors';
      content = (
        <>
          <p>Set up an editor now, or skip it for now.</p>
          <div className="setup-summary">
            {editors.map((id) => (
              <button key={id} type="button" className="quiet" onClick={() => connect(id)}>
                {`${EDITOR_CHOICES.find((choice) => choice.id === id)?.label ?? id} · Set up`}
              </button>
            ))}
          </div>
        </>
      );
  }

  return (
    <Modal
      className="personalisation"
      backdropClassName="personalisation-backdrop"
      labelledBy="personalisation-title"
      onClose={() => {}}
    >
      <p className="eyebrow">{`Getting started · ${step} of ${count}`}</p>
      <h2 id="personalisation-title">{heading}</h2>
      {content}
      <div className="modal-actions">
        {step >= 2 ? (
          <button type="button" className="quiet" onClick={() => setStep(step - 1)}>
            Back
          </button>
        ) : null}
        <button type="button" className="quiet" onClick={finish}>
          Skip for now
        </button>
        <button type="button" className="primary" onClick={advance}>
          {last ? 'Finish' : 'Continue'}
        </button>
      </div>
    </Modal>
  );
}
