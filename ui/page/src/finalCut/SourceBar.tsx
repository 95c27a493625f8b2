// The line above the header of a project made from a Final Cut Pro clip: where it came from
// and the way to point it to its recording again.
import { usePage, useAppState } from '../core';
import { useInterviewState } from '../interview';
import { formatClockMs } from '../model';
import { locateFinalCutRecording } from './clipImport';
import { projectClip } from './origin';

export function FinalCutSourceBar() {
  const context = usePage();
  const origin = useAppState((state) => state.project?.document.finalCutOrigin);
  const dialogOpen = useInterviewState((state) => state.open);
  const clip = projectClip(origin);
  if (!clip || dialogOpen) return null;
  return (
    <div className="fcp-source" data-testid="final-cut-source">
      <span>
        From Final Cut Pro · {clip.name} · {formatClockMs(clip.rangeDuration)}
      </span>
      <button type="button" className="quiet" onClick={() => void locateFinalCutRecording(context)}>
        Locate recording
      </button>
    </div>
  );
}
