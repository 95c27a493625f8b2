// The Transcriber tool's entries: one per run, newest first, kept whole in page storage.
// The transcripts live nowhere else, so a write that page storage refuses (its quota is
// full) keeps the list in memory and tells the user to export before closing.
import { defineSlice, showToast, storedValue, storeValue, valid, type PageContext, type Validator } from '../core';

export const TRANSCRIBER_ENTRIES_KEY = 'ov-transcriber-projects-v1';
export const STORAGE_FULL_TEXT = 'Orvane could not keep this transcript in its storage; export it as SRT before closing.';

export interface TranscriberEntry {
  /** The run's job id. */
  id: string;
  name: string;
  /** The SubRip transcript; empty until the run succeeds. */
  srt: string;
  /** "ready" after success; a failed or interrupted run stays "transcribing". */
  status: string;
  stage: string;
  percent: number;
  updatedAt: string;
}

// The other members are shown on the projects screen: anything else there reads as unknown.
const TRANSCRIBER_ENTRY: Validator<TranscriberEntry> = valid.objectOnly({
  id: valid.string,
  name: valid.string,
  srt: valid.string,
  status: valid.withDefault(valid.string, () => 'transcribing'),
  stage: valid.withDefault(valid.string, () => ''),
  percent: valid.withDefault(valid.number, () => 0),
  updatedAt: valid.withDefault(valid.string, () => ''),
});

/** Never fails: what cannot be read gives an empty list; elements without a text id, name or srt are dropped. */
export function readTranscriberEntries(storage: Storage | null): TranscriberEntry[] {
  return storedValue(storage, TRANSCRIBER_ENTRIES_KEY, valid.arrayOf(TRANSCRIBER_ENTRY, { failingItems: 'drop' })) ?? [];
}

export interface TranscriberEntriesState {
  entries: TranscriberEntry[];
  /** The entry selected on the projects screen. */
  selectedId: string | null;
  /** The last write of the list was refused; what is on screen is newer than what is stored. */
  unstored: boolean;
}

export const transcriberEntries = defineSlice<TranscriberEntriesState>((context) => ({
  entries: readTranscriberEntries(context.storage),
  selectedId: null,
  unstored: false,
}));

/**
 * Applies `change` to the page's list and writes the whole list back. A refused write
 * keeps the list in memory; the user is told when writes start failing, and again for
 * every transcript that could not be kept (`finishesTranscript`).
 */
export function updateTranscriberEntries(
  context: PageContext,
  change: (entries: TranscriberEntry[]) => TranscriberEntry[],
  finishesTranscript = false,
): void {
  const slice = transcriberEntries.of(context);
  const entries = change(slice.get().entries);
  const stored = storeValue(context.storage, TRANSCRIBER_ENTRIES_KEY, entries);
  const wasUnstored = slice.get().unstored;
  slice.update({ entries, unstored: !stored });
  if (!stored && (!wasUnstored || finishesTranscript)) showToast(context, STORAGE_FULL_TEXT);
}

function changeEntry(id: string, patch: Partial<TranscriberEntry>) {
  return (entries: TranscriberEntry[]) => entries.map((entry) => (entry.id === id ? { ...entry, ...patch } : entry));
}

/** A new run's entry goes first (replacing one with its id) and is selected. */
export function startEntry(context: PageContext, entry: TranscriberEntry): void {
  updateTranscriberEntries(context, (entries) => [entry, ...entries.filter((other) => other.id !== entry.id)]);
  transcriberEntries.of(context).update({ selectedId: entry.id });
}

export function reportEntryProgress(context: PageContext, id: string, stage: string, percent: number): void {
  updateTranscriberEntries(context, changeEntry(id, { stage, percent, updatedAt: context.fresh.now() }));
}

export function completeEntry(context: PageContext, id: string, name: string, srt: string): void {
  updateTranscriberEntries(
    context,
    changeEntry(id, { name, srt, status: 'ready', stage: 'Transcript ready', percent: 100, updatedAt: context.fresh.now() }),
    true,
  );
}

export function selectEntry(context: PageContext, id: string | null): void {
  transcriberEntries.of(context).update({ selectedId: id });
}
