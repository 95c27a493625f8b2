import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { beginWork, createPageContext, PageContextProvider, type PageContext } from '../core';
import { fixedFreshness, memoryStorage, testShell } from '../core/testSupport';
import type { FakeShell } from '../shell/fakeShell';
import { PASSAGE_OUTSIDE_TEXT, type PremiereStory, type StoryPassage } from './messages';
import { BEFORE_SEND_TEXT, CONFIRMED_TEXT, PremiereSendCard, SENT_OPEN_PREMIERE_TEXT, SENT_READY_TEXT, type PremiereSendCardProps } from './PremiereSendCard';
import { sourceSeconds, type Plan, type ProjectDocument } from '../model';
import { cut as reviewCut, reviewPage, version } from '../review/testSupport';
import { premiereStatusStore, readPremiereStatus, type PremiereStatus } from './status';
import { connectedStatus, premierePage, premiereSource } from './testSupport';

afterEach(cleanup);

const RANGES: StoryPassage[] = [
  { name: 'Opening', sourceStart: sourceSeconds(1), sourceEnd: sourceSeconds(2) },
  { name: 'Turn', sourceStart: sourceSeconds(10), sourceEnd: sourceSeconds(12.5) },
];

function card(context: PageContext, props: Partial<PremiereSendCardProps> = {}) {
  return (
    <PageContextProvider value={context}>
      <PremiereSendCard
        source={premiereSource()}
        versionId="v1"
        title="Harbour — Garage story"
        ranges={RANGES}
        audioStream={1}
        blocked={false}
        status={readPremiereStatus(connectedStatus())}
        {...props}
      />
    </PageContextProvider>
  );
}

/** A card on a page whose shell stores stories as `premiere_send` does, refusing a changed one under a known id. */
function renderCard(props: Partial<PremiereSendCardProps> = {}, answers: Parameters<typeof premierePage>[0] = {}) {
  const stored = new Map<string, string>();
  const page = premierePage({
    premiere_send: (args: Record<string, unknown>) => {
      const { createdAt, ...content } = args.story as PremiereStory;
      void createdAt;
      const known = stored.get(content.jobId);
      if (known !== undefined && known !== JSON.stringify(content)) {
        return Promise.reject('This transfer ID already belongs to a different story.');
      }
      stored.set(content.jobId, JSON.stringify(content));
      return content.jobId;
    },
    open_editor_setup: null,
    ...answers,
  });
  const view = render(card(page.context, props));
  return { ...page, rerender: (next: Partial<PremiereSendCardProps>) => view.rerender(card(page.context, { ...props, ...next })) };
}

const shown = () => within(screen.getByTestId('premiere-handoff'));
const button = () => shown().getByRole('button') as HTMLButtonElement;
const line = () => shown().getByRole('status').textContent;
const click = () => act(async () => fireEvent.click(button()));
/** A press and the whole send it starts (the digest is computed off the script thread). */
const press = async () => {
  await click();
  await waitFor(() => expect(button().textContent).toBe('Send to Premiere'));
};
const sentStories = (shell: FakeShell) => shell.callsOf('premiere_send').map((call) => call.args.story as PremiereStory);

describe('the Send to Premiere card', () => {
  it('tells what it will make and waits for a connected panel before any send', () => {
    renderCard();
    expect(screen.getByRole('heading').textContent).toBe('Send to Premiere');
    expect(screen.getByText(/editable selections/).textContent).toBe(
      '2 editable selections → Harbour. Creates a separate sequence and preserves source audio channels.',
    );
    expect(line()).toBe(BEFORE_SEND_TEXT);
  });

  it.each<[string, PremiereStatus | null, boolean, boolean]>([
    ['no status yet', null, false, true],
    ['the panel not seen', { ...readPremiereStatus(connectedStatus()), state: 'Connect' }, false, true],
    ['an old heartbeat', { ...readPremiereStatus(connectedStatus()), state: 'Reconnect' }, false, true],
    ['connected but blocked', readPremiereStatus(connectedStatus()), true, true],
    ['connected', readPremiereStatus(connectedStatus()), false, false],
  ])('with %s: disabled %s', (_, status, blocked, disabled) => {
    renderCard({ status, blocked });
    expect(button().disabled).toBe(disabled);
  });

  it('stays disabled outside the shell, whatever the status says', () => {
    const context = createPageContext(testShell(false), memoryStorage(), fixedFreshness());
    render(card(context));
    expect(button().disabled).toBe(true);
  });

  it('sends the story in the clip’s frames under its content id, then brings Premiere up', async () => {
    const { shell } = renderCard();
    await press();
    const [story] = sentStories(shell);
    expect(story).toMatchObject({
      protocol: 1,
      kind: 'story',
      versionId: 'v1',
      title: 'Harbour — Garage story',
      source: premiereSource(),
      audio: { transcriptionStream: 1, preserveSourceChannels: true },
      ranges: [
        { name: 'Opening', startFrame: 25, endFrame: 50 },
        { name: 'Turn', startFrame: 250, endFrame: 313 },
      ],
    });
    expect(story!.jobId).toMatch(/^story-[0-9a-f]{64}$/);
    expect(shell.callsOf('open_editor_setup').map((call) => call.args)).toEqual([{ target: 'premiere' }]);
    expect(line()).toBe(SENT_READY_TEXT);
    expect(button()).toMatchObject({ disabled: false, textContent: 'Send to Premiere' });
  });

  it('says Sending… and cannot send twice while a send runs', async () => {
    let finish: (value: unknown) => void = () => {};
    const { shell } = renderCard({}, { premiere_send: () => new Promise((resolve) => (finish = resolve)) });
    await click();
    await waitFor(() => expect(shell.callsOf('premiere_send')).toHaveLength(1));
    expect(button()).toMatchObject({ disabled: true, textContent: 'Sending…' });
    fireEvent.click(button());
    await act(async () => finish('story-x'));
    expect(shell.callsOf('premiere_send')).toHaveLength(1);
    expect(button().textContent).toBe('Send to Premiere');
  });

  it('sends an unchanged version under the same id twice, and one frame more under another', async () => {
    const { shell, rerender } = renderCard();
    await press();
    await press();
    rerender({ ranges: [RANGES[0]!, { ...RANGES[1]!, sourceEnd: sourceSeconds(12.54) }] });
    await press();
    const ids = sentStories(shell).map((story) => story.jobId);
    expect(ids[1]).toBe(ids[0]);
    expect(ids[2]).not.toBe(ids[0]);
    expect(line()).toBe(SENT_READY_TEXT);
  });

  it.each<[string, Parameters<typeof premierePage>[0], Partial<PremiereSendCardProps>, string, number]>([
    ['Premiere cannot be brought up', { open_editor_setup: () => Promise.reject('The editor could not be opened.') }, {}, SENT_OPEN_PREMIERE_TEXT, 1],
    ['the story is refused by the native side', { premiere_send: () => Promise.reject('Invalid story transfer.') }, {}, 'Invalid story transfer.', 1],
    ['a passage collapses in the clip’s frames', {}, { ranges: [{ name: 'Late', sourceStart: sourceSeconds(60), sourceEnd: sourceSeconds(61) }] }, `Error: ${PASSAGE_OUTSIDE_TEXT}`, 0],
    ['the source is broken', {}, { source: { ...premiereSource(), mediaPath: 'Harbour.mov' } }, 'Error: Invalid Premiere source. Select one saved-project recording again.', 0],
  ])('when %s, says so in its line', async (_, answers, props, text, sends) => {
    const { shell } = renderCard(props, answers);
    await press();
    expect(line()).toBe(text);
    expect(shell.callsOf('premiere_send')).toHaveLength(sends);
  });

  it.each<[string, (jobId: string) => unknown[], string]>([
    ['a complete receipt', (jobId) => [{ jobId, state: 'complete' }], CONFIRMED_TEXT],
    ['a failed receipt with a message', (jobId) => [{ jobId, state: 'failed', message: 'The clip is offline.' }], 'failed: The clip is offline.'],
    ['a receipt without a message', (jobId) => [{ jobId, state: 'needs-media' }], 'needs-media: Check the Premiere panel.'],
    ['a receipt of another job only', () => [{ jobId: 'story-other', state: 'complete' }], SENT_READY_TEXT],
  ])('shows %s for its last send', async (_, receipts, text) => {
    const { shell, rerender } = renderCard();
    await press();
    const [story] = sentStories(shell);
    rerender({ status: readPremiereStatus(connectedStatus([], receipts(story!.jobId))) });
    expect(line()).toBe(text);
  });
});

describe('the Send to Premiere card on the review screen', () => {
  const transcription = {
    sourcePath: '/media/Harbour talk.final.mov',
    sourceName: 'Harbour talk.final.mov',
    model: 'large-v3-turbo',
    engineVersion: 'whisper.cpp',
    language: 'auto',
    audioStream: 2,
    durationSeconds: 60,
    createdAt: '2025-03-01T09:00:00.000Z',
  };
  const garage = version('v1', 'Garage story', [reviewCut('a', 1), reviewCut('b', 3)]);

  async function reviewOf(document: Partial<ProjectDocument>, plans = [garage]) {
    const page = await reviewPage({ plans, document });
    page.shell.answer('premiere_send', (args: Record<string, unknown>) => (args.story as PremiereStory).jobId);
    page.shell.answer('open_editor_setup', null);
    act(() => premiereStatusStore(page.context).update({ status: readPremiereStatus(connectedStatus()) }));
    return page;
  }

  it('sends the expanded version of a project from Premiere in the clip’s frames, under the project’s and version’s title', async () => {
    const { shell } = await reviewOf({ premiereSource: premiereSource(), transcription });
    expect(screen.getByText(/editable selections/).textContent).toBe(
      '2 editable selections → Harbour. Creates a separate sequence and preserves source audio channels.',
    );
    await press();
    const [story] = sentStories(shell);
    // Cues 1 and 3 run 0–2 s and 6–8 s; each passage keeps 0.2 s either side.
    expect(story).toMatchObject({
      versionId: 'v1',
      title: 'Harbour — Garage story',
      audio: { transcriptionStream: 2, preserveSourceChannels: true },
      ranges: [
        { name: 'a', startFrame: 0, endFrame: 55 },
        { name: 'b', startFrame: 145, endFrame: 205 },
      ],
    });
  });

  it.each<[string, Plan[], (context: PageContext) => void]>([
    ['while a refinement runs', [garage], (context) => void beginWork(context, 'refinement')],
    ['while a passage fails its transcript check', [version('v1', 'Garage story', [reviewCut('a', 1, 1, { quote: 'Words nobody said.' })])], () => {}],
  ])('is disabled %s', async (_, plans, hold) => {
    const page = await reviewOf({ premiereSource: premiereSource() }, plans);
    act(() => hold(page.context));
    expect(button().disabled).toBe(true);
  });

  it('is not shown for a project that did not come from Premiere', async () => {
    await reviewOf({});
    expect(document.querySelector('.premiere-handoff')).toBeNull();
  });
});
