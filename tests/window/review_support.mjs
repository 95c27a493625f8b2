// What the real-window tests and the benchmark of the review screen share: a project
// folder written straight to disk (a recording, a transcript of evenly spaced cues and
// versions of passages over them), opened through the drawer's "Open saved project" with a
// scripted file dialog.
import { appendFileSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

function srtTime(seconds) {
  const milliseconds = Math.round(seconds * 1000);
  const pad = (value, width = 2) => String(value).padStart(width, '0');
  return `${pad(Math.floor(milliseconds / 3600000))}:${pad(Math.floor(milliseconds / 60000) % 60)}:${pad(Math.floor(milliseconds / 1000) % 60)},${pad(milliseconds % 1000, 3)}`;
}

/** Cue n runs from `spacing`·(n−1) + `offset` for `length` seconds. */
export function cueTimes(n, { spacing = 3, offset = 2, length = 1.5 } = {}) {
  const start = spacing * (n - 1) + offset;
  return { start, end: start + length };
}

export function transcript(count, timing) {
  const blocks = [];
  for (let n = 1; n <= count; n++) {
    const { start, end } = cueTimes(n, timing);
    blocks.push(`${n}\n${srtTime(start)} --> ${srtTime(end)}\nLine ${n} of the harbour story.`);
  }
  return `${blocks.join('\n\n')}\n`;
}

/** A passage on one cue, quoting it, so that it passes the transcript check. */
export function passage(id, cue) {
  return { id, name: `Passage ${cue}`, startCueId: `cue-${cue}`, endCueId: `cue-${cue}`, quote: `Line ${cue} of the harbour story.`, confidence: 1, notes: '' };
}

export function version(id, title, cuts) {
  return { id, title, rationale: '', storyBeats: [], cuts, createdAt: '2025-03-01T09:00:00.000Z', provider: 'manual', preciseCuts: false };
}

/** Writes project.json and transcript.srt into `folder`; returns the project.json path. */
export function writeProject(folder, { name = 'Harbour', recording, plans, cueCount }) {
  mkdirSync(folder, { recursive: true });
  const media = { path: recording, name: path.basename(recording), durationSeconds: 8, width: 320, height: 240, fps: 25, audioChannels: 1 };
  const document = {
    schemaVersion: 7,
    id: '6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f',
    name,
    transcriptFile: 'transcript.srt',
    sourceMediaPath: recording,
    sourceMedia: media,
    directorVision: 'A portrait of the harbour.',
    plans,
  };
  writeFileSync(path.join(folder, 'project.json'), `${JSON.stringify(document, null, 2)}\n`);
  writeFileSync(path.join(folder, 'transcript.srt'), transcript(cueCount));
  return path.join(folder, 'project.json');
}

/**
 * Opens `projectFile` through the drawer, the open dialog answered from `dialogScript`, and
 * waits for the `screen` it opens on.
 */
export async function openThroughDrawer(app, dialogScript, projectFile, screen = 'review') {
  appendFileSync(dialogScript, `${JSON.stringify({ path: projectFile })}\n`);
  await app.click('button[aria-label="Open menu"]');
  await app.clickButton('aside.drawer', 'Open saved project');
  await app.waitFor(`return document.querySelector('section[data-screen="${screen}"]') !== null`, { timeout: 15000 });
}
