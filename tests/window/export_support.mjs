// A stored project with one story version of a recording, opened in the window from the
// projects screen, and the export dialog opened on it: shared by the export tests and the
// export benchmark.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

export const VERSION_ID = 'version-1';

/** A passage of the version over cues `startCue` to `endCue` (counted from 1). */
export function cut(id, startCue, endCue, quote) {
  return { id, name: `Passage ${id}`, startCueId: `cue-${startCue}`, endCueId: `cue-${endCue}`, quote, confidence: 1, notes: '' };
}

/** SubRip text of cues given as [start, end, text] in seconds. */
export function srtOf(cues) {
  const time = (seconds) => {
    const ms = Math.round(seconds * 1000);
    const pad = (value, width = 2) => String(value).padStart(width, '0');
    return `${pad(Math.floor(ms / 3600000))}:${pad(Math.floor(ms / 60000) % 60)}:${pad(Math.floor(ms / 1000) % 60)},${pad(ms % 1000, 3)}`;
  };
  return cues.map(([start, end, text], i) => `${i + 1}\n${time(start)} --> ${time(end)}\n${text}\n`).join('\n');
}

/**
 * Writes project.json and transcript.srt into `folder`: one complete version of `cuts` over
 * `recording` (`media` holds its duration, size, frame rate and channels). A version with an
 * `editorialTrace` and a `briefSnapshot` can be refined.
 */
export function writeStoredProject(folder, { name, recording, media, cues, cuts, cutPaddingSeconds, editorialTrace, briefSnapshot }) {
  mkdirSync(folder, { recursive: true });
  const now = '2026-01-01T10:00:00.000Z';
  const { durationSeconds, width, height, fps, audioChannels } = media;
  const document = {
    schemaVersion: 7,
    id: `project-${path.basename(folder)}`,
    name,
    createdAt: now,
    updatedAt: now,
    transcriptFile: 'transcript.srt',
    sourceMediaPath: recording,
    sourceMedia: { path: recording, name: path.basename(recording), ...media },
    plans: [
      {
        id: VERSION_ID,
        title: 'Story',
        rationale: 'Start with the result.',
        storyBeats: [],
        cuts,
        createdAt: now,
        provider: 'manual',
        preciseCuts: false,
        ...(editorialTrace === undefined ? {} : { editorialTrace }),
        ...(briefSnapshot === undefined ? {} : { briefSnapshot }),
      },
    ],
    exports: [],
    cutPaddingSeconds,
    exportSettings: {
      fps,
      audioChannels,
      sourceStartTimecode: '00:00:00:00',
      sourcePath: recording,
      sourceDuration: String(durationSeconds),
      paddingFrames: 0,
      width,
      height,
      timelineOffsetSeconds: 0,
      timelineOffsetTimecode: '00:00:00:00',
      timelineOffsetFps: fps,
    },
  };
  writeFileSync(path.join(folder, 'project.json'), JSON.stringify(document, null, 2));
  writeFileSync(path.join(folder, 'transcript.srt'), srtOf(cues));
}

/** Puts the stored project in the recent list, reloads the page and opens it from its card. */
export async function openFromProjectsScreen(app, name, folder) {
  await app.execute(
    'localStorage.setItem("orvane-recent-projects", JSON.stringify([{ name: arguments[0], path: arguments[1], openedAt: "2026-01-01T10:00:00.000Z" }]));',
    [name, folder],
  );
  await app.navigate();
  const card = await app.find('[data-testid="recent-project"] .project-card-open');
  await app.call('POST', `/element/${card}/click`, {});
  await app.waitFor('return document.querySelector(\'section[data-screen="review"]\') !== null');
}

// The page's context, found on the root's React tree, so a script can open the export
// dialog as a screen does (no screen of this build offers the entry yet). The toast is
// emptied so that the run's own toast can be waited for.
const OPEN_EXPORT_DIALOG = `
  const root = document.getElementById('root');
  const key = Object.keys(root).find((name) => name.startsWith('__reactContainer$'));
  const pending = [root[key]];
  while (pending.length > 0) {
    const fiber = pending.pop();
    if (!fiber) continue;
    const value = fiber.memoizedProps && fiber.memoizedProps.value;
    if (value && value.store && value.shell) {
      value.store.update({ toast: '', exportDialog: { versionId: arguments[0], format: 'video', location: '' } });
      return true;
    }
    pending.push(fiber.child, fiber.sibling);
  }
  return false;`;

export async function openExportDialog(app, versionId = VERSION_ID) {
  assert.ok(await app.execute(OPEN_EXPORT_DIALOG, [versionId]), 'the page context was not found');
  await app.find('.modal.export');
}

/**
 * Waits, without polling, until a run has ended (its panel gone) with a toast; returns the
 * toast. The session's script time-out bounds the wait.
 */
export async function exportFinished(app) {
  const answer = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const ended = () => {
      const toast = document.querySelector('.toast');
      if (!toast || toast.textContent === '' || document.querySelector('.export-progress')) return false;
      observer.disconnect();
      done(toast.textContent);
      return true;
    };
    const observer = new MutationObserver(ended);
    if (!ended()) observer.observe(document.body, { subtree: true, childList: true, characterData: true });`);
  assert.equal(typeof answer, 'string', 'the export never ended');
  return answer;
}
