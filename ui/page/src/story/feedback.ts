// The "Make new version" text typed for each version, kept in memory for as long as the
// window lives.
import { defineSlice, type PageContext } from '../core';

const slice = defineSlice<{ texts: ReadonlyMap<string, string> }>(() => ({ texts: new Map() }));

export function feedbackText(context: PageContext, versionId: string): string {
  return slice.of(context).get().texts.get(versionId) ?? '';
}

export function setFeedbackText(context: PageContext, versionId: string, text: string): void {
  const store = slice.of(context);
  const texts = new Map(store.get().texts);
  if (text === '') texts.delete(versionId);
  else texts.set(versionId, text);
  store.update({ texts });
}

/** The text typed for the version; renders again when it changes. */
export function useFeedbackText(versionId: string): string {
  return slice.use((state) => state.texts.get(versionId) ?? '');
}
