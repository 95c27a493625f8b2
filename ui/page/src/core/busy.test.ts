import { describe, expect, it } from 'vitest';
import { beginWork, isBusy, worksRunning } from './busy';
import { createPageContext } from './createPage';
import { fixedFreshness, memoryStorage, testShell } from './testSupport';

describe('works', () => {
  it('are counted per run: ending one run twice ends only that run', () => {
    const { store } = createPageContext(testShell(), memoryStorage(), fixedFreshness());
    const endFirstExport = beginWork({ store }, 'export');
    const endSecondExport = beginWork({ store }, 'export');
    const endDownload = beginWork({ store }, 'model-download');
    endFirstExport();
    endFirstExport();
    expect(worksRunning(store.get(), 'export')).toBe(1);
    expect(worksRunning(store.get())).toBe(2);
    endSecondExport();
    expect(isBusy(store.get())).toBe(true);
    endDownload();
    expect(isBusy(store.get())).toBe(false);
  });
});
