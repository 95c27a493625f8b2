import { describe, expect, it } from 'vitest';
import { createPageContext } from './createPage';
import { defineSlice, perPage } from './slice';
import { memoryStorage, testShell } from './testSupport';

function twoPages() {
  return [createPageContext(testShell(), memoryStorage()), createPageContext(testShell(), memoryStorage())] as const;
}

describe('state kept per page', () => {
  it('a slice has one store per page, made from that page', () => {
    const [first, second] = twoPages();
    first.storage!.setItem('name', 'first');
    const names = defineSlice((context) => ({ name: context.storage?.getItem('name') ?? 'none' }));
    names.of(first).update({ name: 'changed' });
    expect(names.of(first)).toBe(names.of(first));
    expect(names.of(first).get()).toEqual({ name: 'changed' });
    expect(names.of(second).get()).toEqual({ name: 'none' });
  });

  it('a per-page value is made once for each page, by its store or its shell alike', () => {
    const [first, second] = twoPages();
    const runs = perPage(() => ({ count: 0 }));
    runs(first.store).count += 2;
    runs(first.shell).count += 5;
    expect(runs(first.store).count).toBe(2);
    expect(runs(first.shell).count).toBe(5);
    expect(runs(second.store).count).toBe(0);
  });
});
