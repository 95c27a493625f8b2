// The "Make new version" text typed for each version of each project. It is kept in page
// storage as it is typed, so that a close, a reload or the end of the page's process keeps
// it (page storage lives outside the page's process), until the refinement it was written
// for succeeds. A project is known by its id and its folder: a copy of a project folder
// has the same versions and keeps its own texts.
import { defineSlice, storedValue, storeValue, useAppState, valid, type PageContext } from '../core';
import type { OpenProject } from '../model';
import type { WorkOwner } from '../project';

export const FEEDBACK_TEXTS_KEY = 'ov-feedback-texts-v1';

const STORED_TEXTS = valid.withDefault(
  valid.arrayOf(
    valid.objectOnly({ projectId: valid.string, folder: valid.string, versionId: valid.string, text: valid.string }),
    { failingItems: 'drop' },
  ),
  () => [],
);

type StoredText = { projectId: string; folder: string; versionId: string; text: string };

function keyOf(owner: WorkOwner, versionId: string): string {
  return JSON.stringify([owner.projectId, owner.folder, versionId]);
}

function readTexts(storage: Storage | null): Map<string, StoredText> {
  const entries = (storedValue(storage, FEEDBACK_TEXTS_KEY, STORED_TEXTS) ?? []).filter((entry) => entry.text !== '');
  return new Map(entries.map((entry) => [keyOf(entry, entry.versionId), entry]));
}

function storeTexts(storage: Storage | null, texts: ReadonlyMap<string, StoredText>): void {
  // A refused write keeps the text in memory for as long as the page lives.
  storeValue(storage, FEEDBACK_TEXTS_KEY, [...texts.values()]);
}

const slice = defineSlice<{ texts: ReadonlyMap<string, StoredText> }>((context) => ({ texts: readTexts(context.storage) }));

function openOwner(open: OpenProject | null): WorkOwner | null {
  return open ? { projectId: open.document.id, folder: open.folder ?? '' } : null;
}

/** The text typed for the open project's version. */
export function feedbackText(context: PageContext, versionId: string): string {
  const owner = openOwner(context.store.get().project);
  return owner ? (slice.of(context).get().texts.get(keyOf(owner, versionId))?.text ?? '') : '';
}

/** Sets the text of a version of the project `owner`; an empty text removes it. */
export function setProjectFeedbackText(context: PageContext, owner: WorkOwner, versionId: string, text: string): void {
  const store = slice.of(context);
  const texts = new Map(store.get().texts);
  const key = keyOf(owner, versionId);
  if (text === '') texts.delete(key);
  else texts.set(key, { projectId: owner.projectId, folder: owner.folder, versionId, text });
  store.update({ texts });
  storeTexts(context.storage, texts);
}

/** Sets the text typed for the open project's version. */
export function setFeedbackText(context: PageContext, versionId: string, text: string): void {
  const owner = openOwner(context.store.get().project);
  if (owner) setProjectFeedbackText(context, owner, versionId, text);
}

/** The text typed for the open project's version; renders again when it changes. */
export function useFeedbackText(versionId: string): string {
  const projectId = useAppState((state) => state.project?.document.id ?? null);
  const folder = useAppState((state) => state.project?.folder ?? '');
  return slice.use((state) => (projectId === null ? '' : (state.texts.get(keyOf({ projectId, folder }, versionId))?.text ?? '')));
}
