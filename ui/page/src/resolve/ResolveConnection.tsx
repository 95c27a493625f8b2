import { useEffect } from 'react';
import { useAppState, usePage, useWorkRunning } from '../core';
import { useInterviewState } from '../interview';
import { useStoryWork } from '../storyWork';
import { takeUpResolveRequest } from './pickUp';
import { useResolveState } from './status';
import { useResolveStatus } from './statusPoll';
import { reportResolveEvent, reportResolveListingProblem, reportResolveReceipt } from './toasts';

/**
 * The Resolve connection for the page's life: the status poll, the pick-up of clip
 * requests (again whenever a status arrives or what holds it back changes) and the
 * toasts. It shows nothing.
 */
export function ResolveConnection() {
  const context = usePage();
  const { status } = useResolveStatus();
  const setupOpen = useAppState((state) => state.editorSetup.open);
  const interviewOpen = useInterviewState((state) => state.open);
  const storyWork = useStoryWork();
  const transcribing = useWorkRunning('transcription', 'transcriber-tool');
  const opening = useResolveState((state) => state.opening);
  const pendingJob = useAppState((state) => state.pendingResolveJob);

  useEffect(() => {
    takeUpResolveRequest(context);
  }, [context, status, setupOpen, interviewOpen, storyWork, transcribing, opening]);
  // The event toast runs first: helper script 02 writes an event beside the receipt of the
  // job just sent, and the receipt is the report the user waits for.
  useEffect(() => {
    reportResolveEvent(context);
  }, [context, status]);
  useEffect(() => {
    reportResolveReceipt(context);
  }, [context, status, pendingJob]);
  // Last, so that no other toast of the same answer covers it: it is told only once.
  useEffect(() => {
    reportResolveListingProblem(context);
  }, [context, status]);
  return null;
}
