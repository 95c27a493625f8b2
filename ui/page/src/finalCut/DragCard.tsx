// The card of one version that the user drags into Final Cut Pro. It checks the recording,
// writes the version's XML and registers itself with the transfer view; any change of its
// inputs starts over, and the outcome of a check overtaken by a change is dropped.
import { useEffect, useRef, useState } from 'react';
import { usePage } from '../core';
import type { FinalCutHandOffProps } from '../review';
import { errorText } from '../shell';
import { pushFinalCutCards, registerFinalCutCard, unregisterFinalCutCard } from './cards';
import { isMediaAvailable } from './commands';
import { projectClip } from './origin';
import { writeFcpxml } from './writeFcpxml';

export const PREPARING_TEXT = 'Preparing story…';
export const BLOCKED_TEXT = 'Finish processing and resolve passage warnings before dragging.';
export const CHECKING_TEXT = 'Checking original recording…';
export const CARD_RECORDING_MISSING = 'Recording unavailable. Use Locate recording above.';
export const READY_TEXT = 'Drop into your open timeline where the story should begin. Export… is also available above.';

export function FinalCutDragCard({ versionId, title, ranges, exportSettings, finalCutOrigin, blocked }: FinalCutHandOffProps) {
  const context = usePage();
  const element = useRef<HTMLDivElement>(null);
  const [status, setStatus] = useState(PREPARING_TEXT);
  const inputs = JSON.stringify({ ranges, settings: exportSettings, origin: finalCutOrigin, blocked });

  useEffect(() => {
    let current = true;
    const push = () => pushFinalCutCards(context);
    unregisterFinalCutCard(context, versionId);
    push();
    setStatus(blocked ? BLOCKED_TEXT : CHECKING_TEXT);
    const sourcePath = exportSettings.sourcePath;
    if (!blocked) {
      void (async () => {
        try {
          const available = await isMediaAvailable(context.shell, sourcePath);
          if (!current) return;
          if (!available) throw new Error(CARD_RECORDING_MISSING);
          const xml = writeFcpxml(ranges, exportSettings, title, projectClip(finalCutOrigin) ?? undefined, true);
          if (!current || !element.current) return;
          registerFinalCutCard(context, versionId, { element: element.current, xml, title, sourcePath });
          setStatus('');
          push();
        } catch (error) {
          if (current) setStatus(errorText(error));
        }
      })();
    }
    const observer = new MutationObserver(push);
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['class', 'style'] });
    document.addEventListener('scroll', push, true);
    window.addEventListener('resize', push);
    return () => {
      current = false;
      unregisterFinalCutCard(context, versionId);
      observer.disconnect();
      document.removeEventListener('scroll', push, true);
      window.removeEventListener('resize', push);
      push();
    };
    // `inputs` stands for the ranges, settings, origin and blocked flag by value.
  }, [context, versionId, title, inputs]);

  const seconds = Math.round(ranges.reduce((sum, range) => sum + (range.sourceEnd - range.sourceStart), 0));
  const unavailable = status !== '';
  return (
    <div
      ref={element}
      className={unavailable ? 'fcp-handoff unavailable' : 'fcp-handoff'}
      aria-disabled={unavailable ? true : undefined}
      data-testid="final-cut-card"
    >
      <strong>⤴ Drag story to Final Cut Pro</strong>
      <span>
        {title} · {ranges.length} passages · {seconds} seconds
      </span>
      <span role="status">{unavailable ? status : READY_TEXT}</span>
    </div>
  );
}
