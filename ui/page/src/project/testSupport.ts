// The golden text of a project manifest as the page writes it, for tests that compare a
// written document with it to the letter.

/** The head of a manifest: its members up to the transcriber model, then the default brief. */
export function manifestHeadText(head: {
  schemaVersion: number;
  id: string;
  name: string;
  createdAt: string;
  updatedAt: string;
  cutPaddingSeconds: number;
}): string {
  return `{
  "schemaVersion": ${head.schemaVersion},
  "id": "${head.id}",
  "name": "${head.name}",
  "createdAt": "${head.createdAt}",
  "updatedAt": "${head.updatedAt}",
  "transcriptFile": "transcript.srt",
  "sourceMediaPath": "",
  "directorVision": "",
  "cutPaddingSeconds": ${head.cutPaddingSeconds},
  "leadingHandleSeconds": 0.1,
  "trailingHandleSeconds": 0.15,
  "preciseCuts": false,
  "transcriberModel": "large-v3-turbo",
${DEFAULT_BRIEF_TEXT}`;
}

/** The brief of a new document, with the comma that follows it. */
export const DEFAULT_BRIEF_TEXT = `  "brief": {
    "editDescription": "",
    "subject": "",
    "beginningToEndChange": "",
    "viewerTakeaway": "",
    "openingStrategy": "",
    "mustInclude": "",
    "resolvedEnding": "",
    "includeAvoid": "",
    "targetDurationMinutes": 3,
    "mode": "story",
    "storyApproach": "natural",
    "pacing": "natural"
  },`;

/** The export settings of a document made without a recording. */
export const DEFAULT_EXPORT_SETTINGS_TEXT = `  "exportSettings": {
    "fps": 25,
    "audioChannels": 2,
    "sourceStartTimecode": "00:00:00:00",
    "sourcePath": "",
    "sourceDuration": "",
    "paddingFrames": 0,
    "width": 1920,
    "height": 1080,
    "timelineOffsetSeconds": 0,
    "timelineOffsetTimecode": "00:00:00:00",
    "timelineOffsetFps": 25
  }`;
