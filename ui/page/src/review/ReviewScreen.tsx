// The review screen: every complete version of the open project, newest first, and the
// feedback box under the newest.
import { useMemo } from 'react';
import { usePage } from '../core';
import type { Plan } from '../model';
import { MAKE_NEW_VERSION_LABEL, refineVersion, setFeedbackText, useFeedbackText, WorkProgressLine, WORKING_LABEL } from '../story';
import { useStoryWork } from '../storyWork';
import { useProjectView } from './openView';
import { VersionBlock } from './VersionBlock';
import { completeVersions, versionNumber } from './versions';
import './review.css';

function FeedbackBox({ version }: { version: Plan }) {
  const context = usePage();
  const text = useFeedbackText(version.id);
  const storyWork = useStoryWork();
  return (
    <div className="feedback-box">
      <textarea
        aria-label={`Feedback on ${version.title}`}
        placeholder="Tell the editor what to change…"
        value={text}
        onChange={(event) => setFeedbackText(context, version.id, event.target.value)}
      />
      <button
        type="button"
        className="primary"
        data-testid="make-new-version"
        disabled={storyWork}
        onClick={() => void refineVersion(context, version)}
      >
        {storyWork ? WORKING_LABEL : MAKE_NEW_VERSION_LABEL}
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
      <WorkProgressLine />
      {versions.map((version, position) => (
        <VersionBlock key={version.id} view={view} version={version} number={versionNumber(versions.length, position)} />
      ))}
      {versions[0] ? <FeedbackBox version={versions[0]} /> : null}
    </section>
  );
}
