// Clips sent from DaVinci Resolve: helper script 01 leaves a clip request in the bridge
// folder, the status lists it, and the page opens the new-interview dialog with it and
// then deletes it. Each request is taken up at most once per page life, one at a time.
import { setImportAlert, valid, worksRunning, type PageContext, type Validator } from '../core';
import { interviewStore, nameWithoutLastExtension, resetNewInterview } from '../interview';
import { saveProject } from '../project';
import { errorText } from '../shell';
import { isStoryWork } from '../storyWork';
import { defaultAudioStream } from '../transcription';
import { consumeSource, inspectSentRecording, UNAVAILABLE_RECORDING_TEXT } from './commands';
import { resolveStore } from './status';

export const INVALID_REQUEST_TEXT = 'Resolve sent an invalid clip request.';
export { UNAVAILABLE_RECORDING_TEXT };

// The recording a peer names must be an absolute path of this machine.
const RECORDING_PATH: Validator<string> = {
  validate(value) {
    const path = valid.string.validate(value);
    if (!path.startsWith('/') || path.includes('\0')) throw new valid.ValidationError({ missing: false, expected: 'text' });
    return path;
  },
};

// The job id is passed back as it came: the bridge names the request to delete by it.
const CLIP_REQUEST = valid.object({
  protocol: valid.literal(1),
  kind: valid.literal('source'),
  jobId: valid.anything,
  source: valid.objectWith({ mediaPath: RECORDING_PATH }, valid.json),
});

// Any object in the list is a request to take up; openResolveRequest checks the rest.
const LISTED_REQUEST = valid.withDefault(valid.object({ jobId: valid.anything }), () => null);

/**
 * Checks a listed clip request and opens the new-interview dialog at step 2 with its
 * recording, then deletes the request from the bridge folder. Rejects with the text to
 * show; when only the deletion fails, the dialog stays open with the request.
 */
export async function openResolveRequest(context: PageContext, listed: unknown): Promise<void> {
  const request = valid.readOrThrow(CLIP_REQUEST, listed, INVALID_REQUEST_TEXT);
  const source = request.source;
  if (context.store.get().project) await saveProject(context);

  const inspection = await inspectSentRecording(context.shell, request.source.mediaPath);

  resetNewInterview(context);
  interviewStore(context).update({
    resolveRequest: request,
    inspection,
    sourcePath: inspection.path,
    name: nameWithoutLastExtension(typeof source.name === 'string' ? source.name : ''),
    audioStream: defaultAudioStream(inspection.audioStreams),
    frameRate: inspection.sourceMedia.fps,
    step: 2,
  });
  await consumeSource(context.shell, request.jobId);
}

/** Whether incoming Resolve clips wait: a dialog they would disturb is open, or work runs. */
export function resolvePickUpHeld(context: PageContext): boolean {
  const state = context.store.get();
  return (
    state.editorSetup.open ||
    interviewStore(context).get().open ||
    isStoryWork(state) ||
    worksRunning(state, 'transcription', 'transcriber-tool') > 0 ||
    resolveStore(context).get().opening
  );
}

// The taken-up set is keyed by job id; a job id that is not a text still gets a key of
// its own, so such a request is taken up once like any other.
function takenUpKey(jobId: unknown): string {
  return typeof jobId === 'string' ? jobId : `\0${JSON.stringify(jobId) ?? ''}`;
}

/**
 * One pass of the pick-up: unless held, the first listed request not yet taken up is
 * taken up (before anything is awaited) and opened; its failure goes to the alert banner.
 */
export function takeUpResolveRequest(context: PageContext): void {
  const store = resolveStore(context);
  const { status, takenUp } = store.get();
  if (!status || resolvePickUpHeld(context)) return;
  const request = status.requests
    .map((record) => LISTED_REQUEST.validate(record))
    .find((record) => record !== null && !takenUp.has(takenUpKey(record.jobId)));
  if (!request) return;
  takenUp.add(takenUpKey(request.jobId));
  store.update({ opening: true });
  openResolveRequest(context, request)
    .catch((failure: unknown) => setImportAlert(context, errorText(failure)))
    .finally(() => store.update({ opening: false }));
}
