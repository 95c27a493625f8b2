// The review screen: every complete version of the open project, newest first, and the
// feedback box under the newest.
import { useMemo } from 'react';
import { useWorkRunning, usePage } from '../core';
import type { Plan } from '../model';
import { useProjectView } from './openView';
import { STORY_WORK } from './rules';
import { reviewState } from './state';
import { VersionBlock } from './VersionBlock';
import { completeVersions, versionNumber } from './versions';
import './review.css';

function FeedbackBox({ version }: { version: Plan }) {
  const context = usePage();
  const text = reviewState.use((state) => state.feedbackTexts[version.id] ?? '');
  const storyWork = useWorkRunning(...STORY_WORK);
  return (
    <div className="feedback-box">
      <textarea
        aria-label={`Feedback on ${version.title}`}
        placeholder="Tell the editor what to change…"
        value={text}
        onChange={(event) => {
          const feedbackTexts = { ...reviewState.of(context).get().feedbackTexts, [version.id]: event.target.value };
          reviewState.of(context).update({ feedbackTexts });
        }}
      />
      <button type="button" className="primary" data-testid="make-new-version" disabled={storyWork}>
        {storyWork ? 'Working…' : 'Make new version'}
      </button>
    </div>
  );
}

export function ReviewScreen() {
  const view = useProjectView();
  const versions = useMemo(() => (view ? completeVersions(view.document) : []), [view]);
  if (!view) return null;
  return (
    <section className="review-screen" data-screen="review">
      <div className="screen-title">
        <div>
          <p className="eyebrow">Review &amp; Export</p>
          <h1>{view.document.name}</h1>
        </div>
      </div>
      {versions.map((version, position) => (
        <VersionBlock key={version.id} view={view} version={version} number={versionNumber(versions.length, position)} />
      ))}
      {versions[0] ? <FeedbackBox version={versions[0]} /> : null}
    </section>
  );
}
