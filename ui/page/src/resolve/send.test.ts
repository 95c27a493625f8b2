import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { exportDocument, exportPage, openProjectOf, STORY, version } from '../export/testSupport';
import type { ProjectDocument } from '../model';
import { NO_RANGES_TEXT, NO_RECORDING_TEXT, READY_TEXT, resolveJobId, sendToResolve } from './send';

const ORIGIN = { clipId: 'clip-1', mediaPath: '/media/Harbour talk.mov', name: 'Harbour talk.mov', projectId: 'resolve-project-1', projectName: 'Docs' };

function resolvePage(fields: Partial<ProjectDocument> = { resolveOrigin: ORIGIN }, media?: null) {
  const page = exportPage(openProjectOf(exportDocument(fields, media === null ? null : undefined)));
  page.shell.answer('resolve_stage_story', null);
  return page;
}

const staged = (page: ReturnType<typeof resolvePage>) =>
  page.shell.callsOf('resolve_stage_story').map((call) => (call.args as { story: Record<string, string> }).story);

describe('resolveJobId', () => {
  it.each([
    ['', 'e3b0c44298fc1c149afbf4c8996fb924'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223'],
    ['Café — “take 2”', createHash('sha256').update('Café — “take 2”', 'utf8').digest('hex').slice(0, 32)],
  ])('of %j is the first half of its SHA-256 digest in lower-case hex', async (text, id) => {
    expect(await resolveJobId(text)).toBe(id);
  });
});

describe('sendToResolve', () => {
  it('stages the version’s XML under a job id of the project, the version and the XML, and remembers the job', async () => {
    const page = resolvePage();
    await sendToResolve(page.context, STORY);
    const [story] = staged(page);
    const document = page.context.store.get().project!.document;
    expect(story).toMatchObject({ projectId: 'resolve-project-1', title: 'Harbour Talk — Story v1' });
    expect(story!.xml).toContain('<name>AI Rough Cut</name>');
    expect(story!.xml).toContain('Harbour%20talk.mov');
    const expected = createHash('sha256')
      .update(['resolve-project-1', document.id, 'v1', story!.xml].join('\n'), 'utf8')
      .digest('hex')
      .slice(0, 32);
    expect(story!.jobId).toBe(expected);
    expect(page.context.store.get()).toMatchObject({ pendingResolveJob: expected, toast: READY_TEXT });
  });

  it('gives the same version the same job again, and a changed version a new one', async () => {
    const page = resolvePage();
    await sendToResolve(page.context, STORY);
    await sendToResolve(page.context, STORY);
    const shorter = version('v1', STORY.cuts.slice(0, 2));
    await sendToResolve(page.context, shorter);
    const ids = staged(page).map((story) => story.jobId);
    expect(ids[0]).toBe(ids[1]);
    expect(ids[2]).not.toBe(ids[0]);
    expect(page.context.store.get().pendingResolveJob).toBe(ids[2]);
  });

  const refusals: { name: string; fields?: Partial<ProjectDocument>; media?: null; plan?: typeof STORY; failure: string | null }[] = [
    { name: 'an interview that did not come from Resolve', fields: {}, failure: null },
    { name: 'a version without usable passages', plan: version('v2', []), failure: NO_RANGES_TEXT },
    { name: 'an interview without a linked recording', media: null, failure: NO_RECORDING_TEXT },
  ];
  it.each(refusals)('sends nothing for $name', async ({ fields, media, plan, failure }) => {
    const page = resolvePage(fields ?? { resolveOrigin: ORIGIN }, media);
    const sending = sendToResolve(page.context, plan ?? STORY);
    if (failure) await expect(sending).rejects.toThrow(failure);
    else await expect(sending).resolves.toBeUndefined();
    expect(staged(page)).toEqual([]);
    expect(page.context.store.get().pendingResolveJob).toBeNull();
  });

  it('does nothing without an open project', async () => {
    const page = resolvePage();
    page.context.store.update({ project: null });
    await sendToResolve(page.context, STORY);
    expect(staged(page)).toEqual([]);
  });

  it('a refused staging rejects with its text and keeps the job sent before as the pending one', async () => {
    const page = resolvePage();
    await sendToResolve(page.context, STORY);
    const first = page.context.store.get().pendingResolveJob;
    const refusal = 'That Resolve job already has a different story. Create a new version before sending it again.';
    page.shell.fail('resolve_stage_story', refusal);
    page.context.store.update({ toast: '' });
    await expect(sendToResolve(page.context, version('v2', STORY.cuts.slice(1)))).rejects.toBe(refusal);
    expect(page.context.store.get()).toMatchObject({ pendingResolveJob: first, toast: '' });
  });
});
