// "Help & how it works": eleven topics that can be opened and closed freely; each opening
// starts with the first topic open.
import { useState } from 'react';
import { Modal } from '../core';
import { HELP_TOPICS, type HelpTopic, type Paragraph } from './topics';

function Pieces({ paragraph }: { paragraph: Paragraph }) {
  return (
    <p>
      {paragraph.map((piece, index) => (typeof piece === 'string' ? piece : <b key={index}>{piece.bold}</b>))}
    </p>
  );
}

function Answer({ topic }: { topic: HelpTopic }) {
  if (topic.path) {
    return (
      <ol className="app-help-path">
        {topic.path.map((step, index) => (
          <li key={step.name}>
            <b>{index + 1}</b>
            <strong>{step.name}</strong>
            <small>{step.line}</small>
          </li>
        ))}
      </ol>
    );
  }
  return (
    <>
      {topic.body.map((paragraph, index) => (
        <Pieces key={index} paragraph={paragraph} />
      ))}
    </>
  );
}

export function HelpDialog({ onClose }: { onClose: () => void }) {
  const [open, setOpen] = useState<ReadonlySet<number>>(() => new Set([0]));
  const toggle = (index: number, isOpen: boolean) =>
    setOpen((current) => {
      if (current.has(index) === isOpen) return current;
      const next = new Set(current);
      if (isOpen) next.add(index);
      else next.delete(index);
      return next;
    });
  return (
    <Modal
      className="app-help"
      backdropClassName="app-help-backdrop"
      labelledBy="app-help-title"
      onClose={onClose}
      closeLabel="Close help"
      backdropCloses="press"
    >
      <p className="app-help-eyebrow">Help &amp; how it works</p>
      <h2 id="app-help-title">Make a story from an interview.</h2>
      <p className="app-help-intro">Open any topic for a clear explanation of the part of Orvane you are using.</p>
      <div className="app-help-topics">
        {HELP_TOPICS.map((topic, index) => (
          <details
            key={topic.title}
            className="app-help-topic"
            open={open.has(index)}
            onToggle={(event) => toggle(index, event.currentTarget.open)}
          >
            <summary>
              <strong>{topic.title}</strong>
              <small>{topic.description}</small>
              <span aria-hidden="true">⌄</span>
            </summary>
            <div className="app-help-answer">
              <Answer topic={topic} />
            </div>
          </details>
        ))}
      </div>
    </Modal>
  );
}
