// The guide to writing a Director's Vision.
import { Modal, usePage } from '../core';

const TOPICS = [
  'Story: the change, struggle, and ending',
  'Audience: who should care and what they know now',
  'Tone and structure: pace, feeling, opening, and ending',
  'Must-use moments, exclusions, and target length',
];

export function Guide() {
  const context = usePage();
  return (
    <Modal
      className="vision-guide"
      label="Director’s Vision guide"
      closeLabel="Close guide"
      focusClose
      backdropCloses="click"
      onClose={() => context.store.update({ guideOpen: false })}
    >
      <h2>Shape a clear direction</h2>
      <p>
        Concrete priorities and exclusions help the editor make a stronger cut. Every request still needs support in the
        interview.
      </p>
      <h3>Useful topics</h3>
      <ul>
        {TOPICS.map((topic) => (
          <li key={topic}>{topic}</li>
        ))}
      </ul>
      <h3>Example</h3>
      <blockquote>
        Make a three-minute portrait for viewers who don’t know the interviewee. Open with a surprising statement, explore
        their main struggle, and end with what changed. Keep the tone warm and reflective. Preserve complete thoughts and
        avoid repeated explanations.
      </blockquote>
    </Modal>
  );
}
