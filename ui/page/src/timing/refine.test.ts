import { afterEach, describe, expect, it } from 'vitest';
import type { PageContext } from '../core';
import { isCompleteVersion, sourceSeconds, type Plan, type ProjectDocument } from '../model';
import { isStoryWork, storyWorkStore } from '../storyWork';
import { settle, testPage } from '../transcription/testSupport';
import { refineTiming, refinementKey } from './refine';
import { alignByWords, storedTimedProject, versionOf } from './testSupport';

afterEach(async () => {
  await settle();
});

function openProjectWith(context: PageContext, project: { document: ProjectDocument; folder: string; srtText: string }, plans: Plan[]) {
  const document = { ...project.document, plans };
  context.store.update({ project: { document, folder: project.folder, srtText: project.srtText }, screen: 'review', expandedVersions: [] });
  return document;
}

const plansOf = (context: PageContext) => context.store.get().project!.document.plans;

describe('refineTiming', () => {
  it('saves a timed copy of the version first, dropping unfinished versions, and opens it beside its source', async () => {
    const { shell, disk, context, store } = testPage();
    const project = await storedTimedProject(context);
    alignByWords(shell);
    const source = versionOf('v1', [['cue-1', 'cue-2'], ['cue-4', 'cue-4']], undefined, false);
    source.cuts[0] = { ...source.cuts[0]!, manualStart: sourceSeconds(0.85), notes: 'keep the breath' };
    const unfinished: Plan = { ...versionOf('v0', []), title: 'Preparing Version 2' };
    openProjectWith(context, project, [unfinished, source]);

    const pass = refineTiming(context, source);
    expect(isStoryWork(store.get())).toBe(true);
    expect(storyWorkStore(context).get()).toMatchObject({ timingTarget: 'v1', stageLabel: 'Preparing precise timing' });
    await pass;

    const [copy, ...rest] = plansOf(context);
    expect(rest).toEqual([source]);
    expect(copy).toMatchObject({
      title: 'Version v1 · improved timing',
      parentPlanId: 'v1',
      refinementKey: 'v1:cue-1-cue-2,cue-4-cue-4',
      preciseCuts: true,
      provider: 'openai',
    });
    expect(copy!.id).not.toBe('v1');
    expect(copy!.cuts.map((cut) => cut.id).some((id) => source.cuts.some((cut) => cut.id === id))).toBe(false);
    // Hand-set times and notes travel with the passages and still win over word timing.
    expect(copy!.cuts[0]).toMatchObject({ manualStart: 0.85, notes: 'keep the breath', alignment: 'aligned' });
    expect(store.get().expandedVersions).toEqual([copy!.id, 'v1']);
    expect(disk.folders.get(project.folder)!.document.plans).toEqual(plansOf(context));
    expect(Object.keys(disk.folders.get(project.folder)!.document.alignmentCache as object)).toHaveLength(2);
    expect(isStoryWork(store.get())).toBe(false);
    expect(storyWorkStore(context).get().timingTarget).toBeNull();
  });

  it('a copy whose save failed leaves the open document as stored; asking again makes one copy', async () => {
    const { shell, disk, context, store } = testPage();
    const project = await storedTimedProject(context);
    alignByWords(shell);
    const source = versionOf('v1', [['cue-1', 'cue-2']]);
    openProjectWith(context, project, [source]);
    disk.failWrites(project.folder, 'No space left on device');

    await refineTiming(context, source);
    expect(store.get().toast).toBe('No space left on device');
    expect(plansOf(context)).toEqual([source]);

    disk.allowWrites(project.folder);
    await refineTiming(context, source);
    const stored = disk.folders.get(project.folder)!.document.plans as Plan[];
    expect(stored.map((plan) => plan.parentPlanId ?? plan.id)).toEqual(['v1', 'v1']);
    expect(plansOf(context)).toEqual(stored);
  });

  describe('a second request for the same version', () => {
    const cases: { name: string; change: (version: Plan) => Plan; newCopy: boolean }[] = [
      { name: 'unchanged: the earlier copy opens', change: (v) => v, newCopy: false },
      {
        name: 'times moved by hand: the earlier copy opens',
        change: (v) => ({ ...v, cuts: v.cuts.map((cut) => ({ ...cut, manualStart: sourceSeconds(1.3), manualEnd: sourceSeconds(4.2) })) }),
        newCopy: false,
      },
      { name: 'a passage added: a new copy', change: (v) => ({ ...v, cuts: [...v.cuts, versionOf('x', [['cue-4', 'cue-4']]).cuts[0]!] }), newCopy: true },
      {
        name: 'a passage pointing at other cues: a new copy',
        change: (v) => ({ ...v, cuts: v.cuts.map((cut) => ({ ...cut, endCueId: 'cue-3' })) }),
        newCopy: true,
      },
    ];

    it.each(cases)('$name', async ({ change, newCopy }) => {
      const { shell, context, store } = testPage();
      const project = await storedTimedProject(context);
      alignByWords(shell);
      const source = versionOf('v1', [['cue-1', 'cue-2']]);
      openProjectWith(context, project, [source]);
      await refineTiming(context, source);
      const [firstCopy] = plansOf(context);
      store.update({ expandedVersions: ['v1'] });

      const changed = change(source);
      openProjectWith(context, { ...project, document: store.get().project!.document }, [firstCopy!, changed]);
      store.update({ expandedVersions: ['v1'] });
      await refineTiming(context, changed);

      expect(plansOf(context).length).toBe(newCopy ? 3 : 2);
      if (!newCopy) expect(store.get().expandedVersions).toEqual([firstCopy!.id, 'v1']);
      expect(refinementKey(changed) === refinementKey(source)).toBe(!newCopy);
    });
  });

  it('after a failed timing keeps the untimed copy without its key, so asking again times it again', async () => {
    const { shell, context, store } = testPage();
    const project = await storedTimedProject(context);
    alignByWords(shell, undefined, 'Could not prepare this recording for precise cuts.');
    const source = versionOf('v1', [['cue-1', 'cue-2']]);
    openProjectWith(context, project, [source]);

    await refineTiming(context, source);
    expect(store.get().toast).toBe('Check timing: Could not prepare this recording for precise cuts.');
    const [untimed] = plansOf(context);
    expect(untimed).toMatchObject({ parentPlanId: 'v1', title: 'Version v1 · improved timing' });
    expect(untimed).not.toHaveProperty('refinementKey');
    expect(untimed!.cuts[0]!.alignment).toBe('check');

    alignByWords(shell);
    await refineTiming(context, source);
    expect(shell.callsOf('align_local_audio')).toHaveLength(2);
    const [timed] = plansOf(context);
    expect(timed).toMatchObject({ refinementKey: 'v1:cue-1-cue-2' });
    expect(timed!.cuts[0]!.alignment).toBe('aligned');
  });

  it('ignores a request while a pass runs', async () => {
    const { shell, context } = testPage();
    const project = await storedTimedProject(context);
    let finish: (value: unknown) => void = () => {};
    shell.answer('align_local_audio', () => new Promise((resolve) => (finish = resolve)));
    const source = versionOf('v1', [['cue-1', 'cue-2']]);
    const other = versionOf('v2', [['cue-3', 'cue-4']]);
    openProjectWith(context, project, [other, source]);

    const first = refineTiming(context, source);
    await settle();
    await refineTiming(context, other);
    expect(shell.callsOf('align_local_audio')).toHaveLength(1);
    finish({ words: [] });
    await first;
    expect(plansOf(context).filter(isCompleteVersion)).toHaveLength(3);
  });
});
