// Fixtures for the tests of transcription runs and new interviews: a project folder store
// behind save_project / load_project, recordings' inspections and runs that end on cue.
import { act, fireEvent } from '@testing-library/react';
import { createPageContext } from '../core';
import { fixedFreshness, memoryStorage } from '../core/testSupport';
import { createFakeShell, type FakeShell } from '../shell/fakeShell';
import { projectDigest } from '../project';
import type { AudioStream, MediaInspection } from './media';

export interface StoredFolder {
  document: Record<string, unknown>;
  srtText: string;
  /** The project.json as written; a folder set up without it reads as its document's JSON. */
  text?: string;
}

const CHANGED_OUTSIDE = (folder: string) =>
  `The project in “${folder}” was changed outside Orvane after Orvane opened it, so it was not saved over. Open the project again to load that version; your latest changes here are not saved.`;

/**
 * Project folders as save_project writes them and load_project reads them. As Orvane does,
 * a save that names the digest of another project.json than the folder holds is refused.
 */
export interface FakeDisk {
  folders: Map<string, StoredFolder>;
  /** Makes the next writes into this folder fail with the text. */
  failWrites(folder: string, text: string): void;
  /** Lets writes into this folder succeed again. */
  allowWrites(folder: string): void;
}

/** The folder's project.json: as written, unless a test changed its document since (another writer). */
export function textOf(stored: StoredFolder): string {
  const asDocument = JSON.stringify(stored.document);
  return stored.text !== undefined && JSON.stringify(JSON.parse(stored.text)) === asDocument ? stored.text : asDocument;
}

export function fakeDisk(shell: FakeShell): FakeDisk {
  const folders = new Map<string, StoredFolder>();
  const failing = new Map<string, string>();
  let made = 0;
  shell.answer('save_project', (args: Record<string, unknown>) => {
    const folder = typeof args.existingFolder === 'string' ? args.existingFolder : `/projects/${String(args.projectName)}-${++made}`;
    const failure = failing.get(folder);
    if (failure) return Promise.reject(failure);
    const current = folders.get(folder);
    if (current && typeof args.storedDigest === 'string' && args.storedDigest !== projectDigest(textOf(current))) {
      return Promise.reject(CHANGED_OUTSIDE(folder));
    }
    const text = String(args.manifestJson);
    // A save that leaves the transcript out leaves the folder's transcript as it is.
    const srtText = typeof args.srtText === 'string' ? args.srtText : (current?.srtText ?? '');
    folders.set(folder, { document: JSON.parse(text), srtText, text });
    return folder;
  });
  shell.answer('load_project', (args: Record<string, unknown>) => {
    const stored = folders.get(String(args.path));
    if (!stored) return Promise.reject('Could not read project.json: No such file or directory (os error 2)');
    return [String(args.path), textOf(stored), stored.srtText];
  });
  return { folders, failWrites: (folder, text) => void failing.set(folder, text), allowWrites: (folder) => void failing.delete(folder) };
}

export function audioStream(index: number, channels: number | null = 2, isDefault = false): AudioStream {
  const label = `Audio track ${index + 1}` + (channels === null ? '' : ` · ${channels} channels`);
  return { index, label, isDefault, channels };
}

export function recordingInspection(path = '/media/Interview.final.mov', streams: AudioStream[] = [audioStream(1)]): MediaInspection {
  const name = path.split('/').pop() ?? path;
  return {
    path,
    name,
    durationSeconds: 62.4,
    hasVideo: true,
    frameRateDetected: true,
    sourceMedia: { path, name, durationSeconds: 62.4, width: 1920, height: 1080, fps: 25, audioChannels: 2 },
    audioStreams: streams,
  };
}

export const TWO_CUES = '1\n00:00:01,000 --> 00:00:02,500\nHello there.\n\n2\n00:00:03,000 --> 00:00:04,000\nSecond line.\n';

interface PendingRun {
  args: Record<string, unknown>;
  /** How many progress listeners were registered when the command was sent. */
  progressListeners: number;
  succeed(srtText?: string, durationSeconds?: number): Promise<void>;
  fail(text: string): Promise<void>;
}

/** Answers transcribe_local_media with runs that the test ends one by one. */
export function scriptedRuns(shell: FakeShell): PendingRun[] {
  const runs: PendingRun[] = [];
  shell.answer(
    'transcribe_local_media',
    (args: Record<string, unknown>) =>
      new Promise((resolve, reject) => {
        runs.push({
          args,
          progressListeners: shell.listenerCount('transcription-progress'),
          succeed: async (srtText = TWO_CUES, durationSeconds = 62.4) => {
            resolve({ srtText, durationSeconds, engineVersion: 'whisper.cpp' });
            await settle();
          },
          fail: async (text) => {
            reject(text);
            await settle();
          },
        });
      }),
  );
  return runs;
}

/** Clicks `element` and lets what the click started run to its end. */
export async function press(element: HTMLElement): Promise<void> {
  await act(async () => {
    fireEvent.click(element);
    await settle();
  });
}

/** Lets every pending promise chain run to its end. */
export async function settle(): Promise<void> {
  for (let round = 0; round < 20; round++) await new Promise((resolve) => setTimeout(resolve, 0));
}

export function testPage(answers: Record<string, unknown> = {}) {
  const shell = createFakeShell(answers);
  const disk = fakeDisk(shell);
  const context = createPageContext(shell, memoryStorage(), fixedFreshness());
  return { shell, disk, context, store: context.store };
}
