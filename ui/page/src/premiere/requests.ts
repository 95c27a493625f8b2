// Clip requests from the Premiere panel: checking one and opening the new-interview dialog
// with it, and the page frame's pick-up, which takes each listed request up at most once
// in a page life and only while nothing else holds the user.
import { useEffect } from 'react';
import { perPage, setImportAlert, useAppState, worksRunning, type AppState, type PageContext } from '../core';
import { acceptPremiereRequest, interviewStore, nameWithoutLastExtension, resetNewInterview, useInterviewState } from '../interview';
import { saveProject } from '../project';
import { errorText } from '../shell';
import { isStoryWork } from '../storyWork';
import { defaultAudioStream, inspectMedia, type MediaInspection } from '../transcription';
import { askPremiereAssets } from './commands';
import {
  premiereDurationSeconds,
  premiereFrameRate,
  validatePremiereRequest,
  type PremiereSource,
} from './messages';
import { premiereStatusStore, usePremiereStatusSource, type ListedRequest } from './status';

export const TIMING_MISMATCH_TEXT =
  'The original recording is unavailable or its timing differs from Premiere. Relink it in Premiere and send again.';

const RATE_TOLERANCE = 0.01;
const MIN_DURATION_TOLERANCE = 0.2;

/**
 * Whether the inspected recording is the clip Premiere describes: it has picture and sound,
 * its frame rate is Premiere's within 0.01, and its length is Premiere's within the larger
 * of 0.2 s and two frames.
 */
export function matchesPremiereTiming(inspection: MediaInspection, source: PremiereSource): boolean {
  const rate = premiereFrameRate(source);
  const allowance = Math.max(MIN_DURATION_TOLERANCE, 2 / rate);
  return (
    inspection.sourceMedia !== null &&
    inspection.audioStreams.length > 0 &&
    Math.abs(inspection.sourceMedia.fps - rate) <= RATE_TOLERANCE &&
    Math.abs(inspection.durationSeconds - premiereDurationSeconds(source)) <= allowance
  );
}

/**
 * Checks a clip request and opens the new-interview dialog at its second step with the
 * recording, named after the clip and at Premiere's frame rate. The open project is saved
 * first. The built-in sample clip comes with its prepared transcript.
 */
export async function openPremiereRequest(context: PageContext, request: unknown): Promise<void> {
  validatePremiereRequest(request);
  const { source } = request;
  if (context.store.get().project) await saveProject(context);
  const inspection = await inspectMedia(context.shell, source.mediaPath);
  if (!matchesPremiereTiming(inspection, source)) throw new Error(TIMING_MISMATCH_TEXT);

  resetNewInterview(context);
  const dialog = interviewStore(context);
  dialog.update({
    premiereRequest: request,
    inspection,
    sourcePath: inspection.path,
    name: nameWithoutLastExtension(source.name),
    audioStream: defaultAudioStream(inspection.audioStreams),
    frameRate: premiereFrameRate(source),
    step: 2,
  });
  const assets = await askPremiereAssets(context.shell);
  if (source.mediaPath === assets.sample) {
    dialog.update({ sample: true, transcriptText: assets.transcript ?? '', preciseCuts: false });
  }
}

interface PickUp {
  /** The job ids taken up in this page life; never cleared. */
  taken: Set<string>;
  /** Requests being checked and opened now. */
  opening: number;
}

const pickUps = perPage<PickUp>(() => ({ taken: new Set(), opening: 0 }));

function pickUpOf(context: PageContext): PickUp {
  return pickUps(context.store);
}

// While one request is being checked the pick-up waits: a second one taken up meanwhile
// would replace the first one's dialog before the user had seen it, and both would count
// as taken up.
function openAndReport(context: PageContext, request: ListedRequest): void {
  const pickUp = pickUpOf(context);
  pickUp.opening += 1;
  openPremiereRequest(context, request)
    .catch((error: unknown) => setImportAlert(context, errorText(error)))
    .finally(() => {
      pickUp.opening -= 1;
    });
}

/** What holds incoming requests back: the setup or new-interview dialog, story work, a transcription. */
function pickUpHeld(state: AppState, interviewOpen: boolean): boolean {
  return state.editorSetup.open || interviewOpen || isStoryWork(state) || worksRunning(state, 'transcription') > 0;
}

/**
 * One pass of the pick-up: the first listed request not yet taken up is taken up (before
 * anything is awaited) and opened. A request that the open project came from is only
 * acknowledged again, since its answer may have been lost.
 */
export function pickUpPremiereRequest(context: PageContext): void {
  const state = context.store.get();
  if (pickUpHeld(state, interviewStore(context).get().open)) return;
  const { taken, opening } = pickUpOf(context);
  if (opening > 0) return;
  const request = premiereStatusStore(context).get().status?.requests.find((listed) => !taken.has(listed.jobId));
  if (!request) return;
  taken.add(request.jobId);
  if (state.project?.document.premiereRequestId === request.jobId) {
    acceptPremiereRequest(context.shell, request.jobId).catch(() => {
      // The panel is told again at the next page life; nothing to show the user.
    });
    return;
  }
  openAndReport(context, request);
}

/** Runs a pass of the pick-up on every new status and whenever what holds it back changes. */
export function usePremiereRequestPickUp(context: PageContext): void {
  const { status } = usePremiereStatusSource();
  const interviewOpen = useInterviewState((state) => state.open);
  const held = useAppState((state) => pickUpHeld(state, interviewOpen));
  useEffect(() => {
    pickUpPremiereRequest(context);
  }, [context, status, held]);
}

/**
 * "Open incoming clip" of the editor setup dialog: the request is taken up, the setup
 * dialog closes without storing a platform, and the request opens; a failure shows in the
 * import alert.
 */
export function openIncomingPremiereClip(context: PageContext, request: ListedRequest): void {
  pickUpOf(context).taken.add(request.jobId);
  const { editorSetup } = context.store.get();
  context.store.update({ editorSetup: { ...editorSetup, open: false, initialPlatform: null }, screen: 'projects' });
  openAndReport(context, request);
}
