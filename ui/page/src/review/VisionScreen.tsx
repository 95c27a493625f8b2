// The Director's Vision screen: the brief of the open project and "Get to work".
import { useState, type FormEvent } from 'react';
import { useAppState, usePage, type PageContext } from '../core';
import { defaultBrief, editProject, saveHandEditsNow } from '../project';
import { GetToWorkButton, WorkProgressLine } from '../story';
import { TranscriptionStatusLine, useFailureShown } from '../transcription';
import { insertedText, mayBecomeNumber, TARGET_MINUTES, targetLengthFrom } from './rules';
import { ScreenSlotView } from './slots';
import './review.css';

function setVisionText(context: PageContext, text: string): void {
  context.store.update({ visionText: text });
  editProject(context, { directorVision: text });
}

function setTargetLength(context: PageContext, fieldText: string): number {
  const minutes = targetLengthFrom(fieldText);
  context.store.update({ targetDurationMinutes: minutes });
  const brief = context.store.get().project?.document.brief ?? defaultBrief();
  editProject(context, { brief: { ...brief, targetDurationMinutes: minutes } });
  return minutes;
}

function BriefEditor() {
  const context = usePage();
  const visionText = useAppState((state) => state.visionText);
  const target = useAppState((state) => state.targetDurationMinutes);
  const [partial, setPartial] = useState<string | null>(null);
  const readTargetField = (event: FormEvent<HTMLInputElement>) => {
    const field = event.currentTarget;
    // Text on its way to a number ("2." before "2.5") reads as empty but is not: it stays
    // as typed. A letter reads as empty too, and is no number: it gives 1, shown at once
    // (the stored length may not change, so nothing would render again). A letter leaves
    // the field's value empty, so React sees no change and sends no change event: the input
    // event is read as well, and reading one keystroke twice is harmless.
    if (field.validity.badInput && mayBecomeNumber(insertedText(event.nativeEvent))) {
      setPartial(field.value);
      return;
    }
    setPartial(null);
    if (field.validity.badInput) {
      field.value = String(setTargetLength(context, ''));
      return;
    }
    setTargetLength(context, field.value);
  };
  return (
    <>
      <textarea
        className="vision-text"
        aria-label="Director’s Vision"
        placeholder="Dump your thoughts here…"
        autoFocus
        value={visionText}
        onChange={(event) => setVisionText(context, event.target.value)}
        onBlur={() => saveHandEditsNow(context)}
      />
      <label className="target-length">
        Target length{' '}
        <input
          type="number"
          min={TARGET_MINUTES.min}
          max={TARGET_MINUTES.max}
          step={0.5}
          value={partial ?? target}
          onChange={readTargetField}
          onInput={readTargetField}
          onBlur={() => {
            setPartial(null);
            saveHandEditsNow(context);
          }}
        />{' '}
        <strong>minutes</strong>
      </label>
      <div className="vision-actions">
        <TranscriptionStatusLine />
        <GetToWorkButton />
        <WorkProgressLine />
      </div>
    </>
  );
}

export function VisionScreen() {
  const context = usePage();
  const failed = useFailureShown();
  return (
    <section className="vision-screen" data-screen="vision">
      <div className="screen-title">
        <div>
          <p className="eyebrow">Director’s Vision</p>
          <h1>What do you have in mind?</h1>
        </div>
        <div className="screen-title-actions">
          <button type="button" className="quiet" onClick={() => context.store.update({ guideOpen: true })}>
            Guide
          </button>
          <button
            type="button"
            className="quiet"
            aria-label="Project settings"
            onClick={() => context.store.update({ projectSettingsOpen: true })}
          >
            ⚙
          </button>
        </div>
      </div>
      {failed ? <ScreenSlotView slot="transcription-failure" props={{}} /> : <BriefEditor />}
    </section>
  );
}
