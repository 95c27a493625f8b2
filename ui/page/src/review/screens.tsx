import { GetToWorkButton, WorkProgressLine } from '../story';
import { TranscriptionStatusLine } from '../transcription';

/** The Director's Vision screen of the open project; so far only its actions row's status text. */
export function VisionScreen() {
  return (
    <section className="screen-placeholder" data-screen="vision">
      <div className="vision-actions">
        <TranscriptionStatusLine />
        <GetToWorkButton />
        <WorkProgressLine />
      </div>
    </section>
  );
}

/** The review screen of the open project's versions. */
export function ReviewScreen() {
  return <section className="screen-placeholder" data-screen="review" />;
}
