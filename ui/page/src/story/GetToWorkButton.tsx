// "Get to work" on the vision screen.
import { useMemo } from 'react';
import { useAppState, usePage } from '../core';
import { parseSrtCues } from '../model';
import { useStoryWork } from '../storyWork';
import { useTranscriptionState } from '../transcription';
import { startStory } from './request';
import { GET_TO_WORK_LABEL, WORKING_LABEL } from './texts';

/** Disabled while story work or a transcription runs, without a Vision and without cues. */
export function GetToWorkButton() {
  const context = usePage();
  const storyWork = useStoryWork();
  const transcribing = useTranscriptionState((state) => state.transcribing);
  const blankVision = useAppState((state) => state.visionText.trim() === '');
  const srtText = useAppState((state) => state.project?.srtText ?? '');
  const hasCues = useMemo(() => parseSrtCues(srtText).length > 0, [srtText]);
  return (
    <button
      type="button"
      className="primary"
      data-testid="get-to-work"
      disabled={storyWork || transcribing || blankVision || !hasCues}
      onClick={() => void startStory(context)}
    >
      {storyWork ? WORKING_LABEL : GET_TO_WORK_LABEL}
    </button>
  );
}
