// The project document of a new interview: a fresh document with the members that the
// dialog's choices give it.
import type { Freshness } from '../core';
import { parseSrtCues, parseTimecode, type JsonValue, type Plan, type ProjectDocument, type StoredClipOrigin } from '../model';
import { defaultBrief, newProjectDocument } from '../project';
import { selectedAudioChannels } from './rules';
import type { NewInterviewState } from './state';

export const SAMPLE_VERSION_TITLE = 'Sample garden story';
export const SAMPLE_VERSION_RATIONALE = 'Prepared sample — no AI request. Synthetic narration with approximate cue timing.';

/** The one version of the built-in sample clip: a passage per cue of its transcript. */
export function sampleVersion(transcriptText: string, fresh: Freshness): Plan {
  return {
    id: fresh.uuid(),
    title: SAMPLE_VERSION_TITLE,
    rationale: SAMPLE_VERSION_RATIONALE,
    storyBeats: [],
    cuts: parseSrtCues(transcriptText).map((cue, position) => ({
      id: fresh.uuid(),
      name: `Passage ${position + 1}`,
      startCueId: cue.id,
      endCueId: cue.id,
      quote: cue.text,
      confidence: 1,
      notes: 'Prepared sample',
    })),
    createdAt: fresh.now(),
    provider: 'manual',
    briefSnapshot: defaultBrief(),
    preciseCuts: false,
  };
}

type DialogChoices = Pick<
  NewInterviewState,
  | 'name'
  | 'inspection'
  | 'transcriptText'
  | 'frameRate'
  | 'audioStream'
  | 'timecodeOffset'
  | 'cutPadding'
  | 'preciseCuts'
  | 'sample'
  | 'premiereRequest'
  | 'resolveRequest'
  | 'finalCutClip'
>;

/** The new document; the timecode offset must already be known to parse at the frame rate. */
export function interviewDocument(choices: DialogChoices, model: string, fresh: Freshness): ProjectDocument {
  const { inspection } = choices;
  // A transcript alone gives no `sourceMedia` key; a recording without picture gives null.
  const document = newProjectDocument(choices.name, inspection ? inspection.sourceMedia : undefined, undefined, fresh);
  // Without a picture the recording is in no other member, and a first run cut short must be able to start again.
  if (inspection && !inspection.sourceMedia) document.recordingPath = inspection.path;
  if (choices.premiereRequest) {
    document.premiereSource = choices.premiereRequest.source as Record<string, JsonValue>;
    document.premiereRequestId = choices.premiereRequest.jobId;
  }
  if (choices.resolveRequest) document.resolveOrigin = choices.resolveRequest.source as Record<string, JsonValue>;
  if (choices.finalCutClip) {
    const clip: StoredClipOrigin = { ...choices.finalCutClip };
    const channels = inspection ? selectedAudioChannels(inspection.audioStreams, choices.audioStream) : undefined;
    if (channels !== undefined) clip.selectedAudioChannels = channels;
    document.finalCutOrigin = clip;
  }
  document.cutPaddingSeconds = choices.sample ? 0 : choices.cutPadding;
  document.preciseCuts = inspection !== null && !choices.sample && choices.preciseCuts;
  document.transcriberModel = model;
  document.exportSettings = {
    ...document.exportSettings,
    fps: choices.frameRate,
    timelineOffsetFps: choices.frameRate,
    timelineOffsetTimecode: choices.timecodeOffset,
    timelineOffsetSeconds: parseTimecode(choices.timecodeOffset, choices.frameRate) ?? 0,
  };
  if (choices.sample) document.plans = [sampleVersion(choices.transcriptText, fresh)];
  return document;
}
