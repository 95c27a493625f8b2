// The workflow heartbeat: what the application is doing with the panel's clip request,
// sent as `premiere_workflow` at once and every 3 s, so the panel can show it.
import { useEffect } from 'react';
import { useAppState, worksRunning, type PageContext, type Screen } from '../core';
import { useInterviewState } from '../interview';
import { reportWorkflow, type WorkflowBeat } from './commands';

export const WORKFLOW_BEAT_MS = 3000;

export interface WorkflowFacts {
  interviewOpen: boolean;
  /** The new-interview dialog's Premiere request; it stays after the dialog closes. */
  dialogRequestId: string | null;
  /** The open project's `premiereRequestId`. */
  projectRequestId: string | null;
  transcribing: boolean;
  screen: Screen;
  /** Whether the open project has a transcript. */
  hasTranscript: boolean;
}

/** The request the page works on and its stage; null when there is no request to report. */
export function workflowBeat(facts: WorkflowFacts): WorkflowBeat | null {
  if (facts.interviewOpen) return facts.dialogRequestId === null ? null : { jobId: facts.dialogRequestId, stage: 'setup' };
  const jobId = facts.projectRequestId ?? facts.dialogRequestId;
  if (jobId === null) return null;
  if (facts.transcribing) return { jobId, stage: 'transcribing' };
  if (facts.projectRequestId !== jobId) return { jobId, stage: 'cancelled' };
  if (facts.screen === 'review') return { jobId, stage: 'review' };
  return { jobId, stage: facts.hasTranscript ? 'vision' : 'error' };
}

/**
 * The page frame's heartbeat. Every change of the facts restarts the timer with an
 * immediate send; answers are not waited for and failures are ignored.
 */
export function useWorkflowHeartbeat(context: PageContext): void {
  const interviewOpen = useInterviewState((state) => state.open);
  const dialogRequestId = useInterviewState((state) => state.premiereRequest?.jobId ?? null);
  const projectRequestId = useAppState((state) => state.project?.document.premiereRequestId ?? null);
  const transcribing = useAppState((state) => worksRunning(state, 'transcription') > 0);
  const screen = useAppState((state) => state.screen);
  const transcript = useAppState((state) => state.project?.srtText ?? '');

  useEffect(() => {
    if (!context.shell.insideShell) return;
    const hasTranscript = transcript.trim() !== '';
    const beat = workflowBeat({ interviewOpen, dialogRequestId, projectRequestId, transcribing, screen, hasTranscript });
    if (!beat) return;
    const send = () => {
      reportWorkflow(context.shell, beat).catch(() => {
        // The next beat tells the panel again.
      });
    };
    send();
    const timer = setInterval(send, WORKFLOW_BEAT_MS);
    return () => clearInterval(timer);
  }, [context, interviewOpen, dialogRequestId, projectRequestId, transcribing, screen, transcript]);
}
