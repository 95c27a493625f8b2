import { useAppState } from '../core';
import { GetToWorkButton, WorkProgressLine } from '../story';
import { TranscriptionStatusLine } from '../transcription';
import { TranscriptionFailurePanel } from '../transcriptionFailure';

/**
 * The Director's Vision screen of the open project; so far only its actions row (the
 * transcription status, Get to work and the story work's progress), which a failed
 * transcription's panel replaces.
 */
export function VisionScreen() {
  const failed = useAppState((state) => state.project?.document.transcriptionFailure !== undefined);
  return (
    <section className="screen-placeholder" data-screen="vision">
      {failed ? (
        <TranscriptionFailurePanel />
      ) : (
        <div className="vision-actions">
          <TranscriptionStatusLine />
          <GetToWorkButton />
          <WorkProgressLine />
        </div>
      )}
    </section>
  );
}

/** The review screen of the open project's versions. */
export function ReviewScreen() {
  return <section className="screen-placeholder" data-screen="review" />;
}
