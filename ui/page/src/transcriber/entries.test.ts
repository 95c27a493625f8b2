import { describe, expect, it } from 'vitest';
import { createPageContext } from '../core';
import { fixedFreshness, memoryStorage } from '../core/testSupport';
import { createFakeShell } from '../shell/fakeShell';
import {
  completeEntry,
  readTranscriberEntries,
  reportEntryProgress,
  startEntry,
  STORAGE_FULL_TEXT,
  TRANSCRIBER_ENTRIES_KEY,
  transcriberEntries,
  type TranscriberEntry,
} from './entries';

const ready: TranscriberEntry = {
  id: 'a',
  name: 'Harbour',
  srt: '1\n00:00:00,000 --> 00:00:01,000\nHi\n',
  status: 'ready',
  stage: 'Transcript ready',
  percent: 100,
  updatedAt: '2025-03-01T10:00:00.000Z',
};

describe('reading the stored Transcriber entries', () => {
  it.each<{ name: string; stored: string | null; expected: TranscriberEntry[] }>([
    { name: 'nothing stored', stored: null, expected: [] },
    { name: 'text that is not JSON', stored: '[{"id":', expected: [] },
    { name: 'an object instead of a list', stored: JSON.stringify({ 0: ready }), expected: [] },
    { name: 'null and other non-objects among entries are dropped', stored: JSON.stringify([null, 3, 'x', ready]), expected: [ready] },
    {
      name: 'an entry whose id, name or srt is not text is dropped',
      stored: JSON.stringify([{ ...ready, id: 4 }, { ...ready, name: null }, { ...ready, srt: undefined }, ready]),
      expected: [ready],
    },
    {
      name: 'other members that are not what they should be read as unknown',
      stored: JSON.stringify([{ ...ready, status: 1, stage: { text: 'x' }, percent: '37', updatedAt: null }]),
      expected: [{ ...ready, status: 'transcribing', stage: '', percent: 0, updatedAt: '' }],
    },
  ])('$name', ({ stored, expected }) => {
    const storage = memoryStorage(stored === null ? {} : { [TRANSCRIBER_ENTRIES_KEY]: stored });
    expect(readTranscriberEntries(storage)).toEqual(expected);
  });

  it('reads as empty when page storage refuses access', () => {
    const refusing = memoryStorage();
    refusing.getItem = () => {
      throw new Error('SecurityError');
    };
    expect(readTranscriberEntries(refusing)).toEqual([]);
  });
});

describe('a full page storage', () => {
  it('keeps the entries and the transcript in memory and tells the user, once and again for each finished transcript', () => {
    const storage = memoryStorage({ [TRANSCRIBER_ENTRIES_KEY]: JSON.stringify([ready]) });
    const context = createPageContext(createFakeShell(), storage, fixedFreshness());
    const slice = transcriberEntries.of(context);
    let full = true;
    const setItem = storage.setItem.bind(storage);
    storage.setItem = (key, value) => {
      if (full) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      setItem(key, value);
    };
    const started = { ...ready, id: 'b', name: 'Second', srt: '', status: 'transcribing', stage: 'Preparing audio', percent: 0 };

    startEntry(context, started);
    expect(context.store.get().toast).toBe(STORAGE_FULL_TEXT);
    context.store.update({ toast: 'Something else.' });
    reportEntryProgress(context, 'b', 'Transcribing', 40);
    expect(context.store.get().toast).toBe('Something else.');
    completeEntry(context, 'b', 'Second', ready.srt);
    expect(context.store.get().toast).toBe(STORAGE_FULL_TEXT);
    expect(slice.get().entries.map((entry) => [entry.id, entry.status, entry.srt])).toEqual([
      ['b', 'ready', ready.srt],
      ['a', 'ready', ready.srt],
    ]);
    expect(readTranscriberEntries(storage)).toEqual([ready]);

    // Once storage takes writes again, the whole list is stored with the next change.
    full = false;
    reportEntryProgress(context, 'a', 'Transcript ready', 100);
    expect(readTranscriberEntries(storage).map((entry) => entry.id)).toEqual(['b', 'a']);
    expect(slice.get().unstored).toBe(false);
  });
});
