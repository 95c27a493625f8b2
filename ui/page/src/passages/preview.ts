// Hearing a passage or one of its boundaries from the recording, through the shell's
// local-file address. One preview plays at a time; it stops at the first time update at
// or after the end of its window, wherever the user has gone meanwhile.
import { perPage, showToast, type PageContext } from '../core';
import type { ProjectDocument, ResolvedCut } from '../model';
import type { PassageSide } from './edits';

export const NO_RECORDING = 'Link a recording to preview this boundary.';
export const CANNOT_PLAY = 'Could not play the source recording here.';

export interface PreviewWindow {
  from: number;
  until: number;
}

/** A whole passage with half a second around it, or a boundary from 0.45 s before to 0.35 s after. */
export function previewWindow(passage: Pick<ResolvedCut, 'start' | 'end'>, side?: PassageSide): PreviewWindow {
  if (side === undefined) return { from: Math.max(0, passage.start - 0.5), until: passage.end + 0.5 };
  const boundary = side === 'start' ? passage.start : passage.end;
  return { from: Math.max(0, boundary - 0.45), until: boundary + 0.35 };
}

// The preview playing on each page, until the next replaces it or it fails.
const previews = perPage<{ playing: HTMLAudioElement | null }>(() => ({ playing: null }));

function recordingPath(document: ProjectDocument): string | null {
  const path = document.sourceMedia?.path;
  return typeof path === 'string' && path !== '' ? path : null;
}

function stop(audio: HTMLAudioElement): void {
  audio.pause();
  audio.remove();
}

/**
 * Plays the window of the open project's recording. The audio element sits hidden in the
 * document until the next preview replaces it.
 */
export function playWindow(context: PageContext, span: PreviewWindow): void {
  const document = context.store.get().project?.document;
  const path = document ? recordingPath(document) : null;
  if (!path) {
    showToast(context, NO_RECORDING);
    return;
  }
  const preview = previews(context.store);
  if (preview.playing) stop(preview.playing);

  const audio = globalThis.document.createElement('audio');
  audio.hidden = true;
  audio.preload = 'auto';
  audio.dataset.testid = 'passage-preview';
  preview.playing = audio;
  let started = false;
  const fail = () => {
    if (started || preview.playing !== audio) return;
    stop(audio);
    preview.playing = null;
    showToast(context, CANNOT_PLAY);
  };
  const onTime = () => {
    if (audio.currentTime < span.until) return;
    audio.pause();
    audio.removeEventListener('timeupdate', onTime);
  };
  audio.addEventListener('error', fail, { once: true });
  audio.addEventListener('timeupdate', onTime);
  audio.addEventListener(
    'loadedmetadata',
    () => {
      audio.currentTime = span.from;
      Promise.resolve(audio.play()).then(() => {
        started = true;
      }, fail);
    },
    { once: true },
  );
  globalThis.document.body.appendChild(audio);
  audio.src = context.shell.localFileAddress(path);
}

export function playPassage(context: PageContext, passage: ResolvedCut): void {
  playWindow(context, previewWindow(passage));
}

export function playBoundary(context: PageContext, passage: ResolvedCut, side: PassageSide): void {
  playWindow(context, previewWindow(passage, side));
}
