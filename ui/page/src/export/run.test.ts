import { afterEach, describe, expect, it, vi } from 'vitest';
import { isBusy, openExportDialog, type ExportFormat } from '../core';
import { fixedFreshness } from '../core/testSupport';
import type { JsonValue, ProjectDocument } from '../model';
import { documentFromStored, storeEverythingNow } from '../project';
import { recordUsage } from '../service';
import type { EditingApp } from './names';
import { runExport, type ExportChoices } from './run';
import { exportRun } from './state';
import { exportDocument, exportPage, openProjectOf, passage, SRT_TEXT, STORY, version } from './testSupport';

vi.mock('../service', async (original) => ({ ...(await original<typeof import('../service')>()), recordUsage: vi.fn() }));
const usage = vi.mocked(recordUsage);
afterEach(() => usage.mockClear());

const STAMP = '2026-01-31T09-05-07-123Z';
const FOLDER = '/projects/Harbour Talk';

function choices(format: ExportFormat, fields: Partial<ExportChoices> = {}): ExportChoices {
  return { versionId: 'v1', format, editingApp: 'premiere', location: '', openAfterExport: false, ...fields };
}

function storedExports(context: ReturnType<typeof exportPage>['context']) {
  return context.store.get().project!.document.exports;
}

describe('runExport writes each format where the choices say and records it', () => {
  it.each<[ExportFormat, EditingApp, string, string, string]>([
    ['video', 'premiere', '', 'render_video', `${FOLDER}/exports/Harbour Talk-${STAMP}.mp4`],
    ['audio', 'premiere', '/picked', 'render_audio', `/picked/Harbour Talk-${STAMP}.wav`],
    ['xml', 'premiere', '', 'save_project_export', `${FOLDER}/exports/Harbour Talk-${STAMP}-premiere.xml`],
    ['xml', 'davinci-resolve', '/picked', 'plugin:fs|write_text_file', `/picked/Harbour Talk-${STAMP}-davinci-resolve.xml`],
    ['xml', 'final-cut', '', 'save_project_export', `${FOLDER}/exports/Harbour Talk-${STAMP}-final-cut.fcpxml`],
    ['captions', 'premiere', '/picked', 'plugin:fs|write_text_file', `/picked/Harbour Talk-${STAMP}.srt`],
    ['csv', 'premiere', '', 'save_project_export', `${FOLDER}/exports/Harbour Talk-${STAMP}.csv`],
  ])('%s for %s into %j goes through %s to %s', async (format, editingApp, location, command, path) => {
    const { shell, context } = exportPage();
    await runExport(context, choices(format, { editingApp, location }));

    const [call] = shell.callsOf(command);
    expect(call, shell.calls.map((c) => c.command).join(', ')).toBeDefined();
    const filename = path.split('/').pop()!;
    if (command === 'save_project_export') expect(call!.args).toMatchObject({ folder: FOLDER, filename });
    if (command === 'plugin:fs|write_text_file') expect(call!.args.path).toBe(path);
    if (command.startsWith('render_')) expect(call!.args).toMatchObject({ sourcePath: '/media/Harbour talk.mov', outputPath: path });

    expect(storedExports(context)).toEqual([
      { planId: 'v1', filename, createdAt: expect.any(String), kind: expect.any(String), localPath: path },
    ]);
    expect(shell.callsOf('save_project')).toHaveLength(1);
    expect(context.store.get().toast).toBe('Export ready.');
    expect(usage.mock.calls.map(([, name]) => name)).toEqual(['export_started', 'export_finished']);
    expect(usage.mock.calls[0]![2]).toEqual({ exportKind: format, passageCount: 3 });
    expect(usage.mock.calls[1]![2]).toMatchObject({ exportKind: format === 'xml' ? `xml-${editingApp}` : format, passageCount: 3 });
  });

  it('sends video frames at the version’s own rate and no audio track without a transcription record', async () => {
    const story = version('v1', STORY.cuts, { timingSettings: { fps: 30, cutPaddingSeconds: 0 } });
    const { shell, context } = exportPage(openProjectOf(exportDocument({ plans: [story] })));
    await runExport(context, choices('video'));
    const args = shell.callsOf('render_video')[0]!.args;
    expect(args.fps).toBe(30);
    expect('audioStream' in args).toBe(false);
    // The sale (cues 5 and 6, 18 to 22 s), then the garage and the doubt, which touch and are one range.
    expect(args.ranges).toEqual([
      { start: 18, end: 22, startFrame: 540, endFrame: 660 },
      { start: 10, end: 18, startFrame: 300, endFrame: 540 },
    ]);
  });

  it('sends audio ranges as seconds only, with the transcribed audio track', async () => {
    const transcription = {
      sourcePath: '/media/Harbour talk.mov',
      sourceName: 'Harbour talk.mov',
      model: 'large-v3-turbo',
      engineVersion: '1.9',
      language: 'en',
      audioStream: 2,
      durationSeconds: 30,
      createdAt: '2025-02-01T08:00:00.000Z',
    };
    const { shell, context } = exportPage(openProjectOf(exportDocument({ transcription })));
    await runExport(context, choices('audio'));
    const args = shell.callsOf('render_audio')[0]!.args as { audioStream: number; ranges: object[] };
    expect(args.audioStream).toBe(2);
    for (const range of args.ranges) expect(Object.keys(range)).toEqual(['start', 'end']);
  });

  it('shows the file afterwards when asked, and a failed reveal replaces "Export ready." after the record was stored', async () => {
    const { shell, context } = exportPage();
    await runExport(context, choices('captions', { openAfterExport: true }));
    expect(shell.callsOf('reveal_in_finder')[0]!.args).toEqual({ path: `${FOLDER}/exports/Harbour Talk-${STAMP}.srt` });

    shell.fail('reveal_in_finder', 'That item could not be found.');
    await runExport(context, choices('csv', { openAfterExport: true }));
    expect(storedExports(context)).toHaveLength(2);
    expect(context.store.get().toast).toBe('That item could not be found.');
    expect(usage.mock.calls.at(-1)![1]).toBe('export_failed');
  });
});

describe('the FCPXML of a project made from a Final Cut Pro clip, as opened from disk', () => {
  const clip = {
    xml: '', name: 'Harbour take', path: '/media/Harbour talk.mov', assetId: 'r2', frameDuration: '1/25s', assetStart: 0,
    assetStartTime: '0s', assetDuration: 30, rangeStart: 2, rangeDuration: 20, width: 1280, height: 720, audioChannels: 2, audioSources: 1,
  };
  const { rangeDuration: _, ...handEdited } = clip;
  const { audioChannels: _channels, ...withoutChannels } = clip;
  it.each<[string, Record<string, JsonValue>, { writtenForClip: boolean; kept: boolean }]>([
    ['a whole clip record: the XML is written for the clip', clip, { writtenForClip: true, kept: true }],
    ['a hand-edited record without its range is no clip: the XML is written for the recording', handEdited, { writtenForClip: false, kept: false }],
    // A record an earlier writer kept without the channel count is still the clip: the XML
    // takes the export's channels, and the record stays stored as it was.
    ['a record without its channel count is kept, and the XML is written for the clip', withoutChannels, { writtenForClip: true, kept: true }],
    ['a record whose channel count is text is kept, and the XML is written for the recording', { ...clip, audioChannels: '2' }, { writtenForClip: false, kept: true }],
  ])('%s', async (_name, stored, { writtenForClip, kept }) => {
    const document = documentFromStored({ ...exportDocument(), finalCutOrigin: stored }, fixedFreshness());
    const { shell, context } = exportPage(openProjectOf(document));
    await runExport(context, choices('xml', { editingApp: 'final-cut' }));

    expect(context.store.get().toast).toBe('Export ready.');
    const content = String(shell.callsOf('save_project_export')[0]!.args.content);
    expect(content.includes('name="Harbour take"')).toBe(writtenForClip);
    expect(context.store.get().project!.document.finalCutOrigin).toEqual(kept ? stored : undefined);
  });
});

describe('runExport refuses', () => {
  it.each<[string, ExportFormat]>([
    ['video', 'video'],
    ['captions', 'captions'],
  ])('a version with a "warning" passage as %s, before anything starts', async (_, format) => {
    const story = version('v1', [passage('odd', 3, 3, 'Completely different words here'), ...STORY.cuts]);
    const { shell, context } = exportPage(openProjectOf(exportDocument({ plans: [story] })));
    openExportDialog(context, 'v1');
    await runExport(context, choices(format));
    expect(context.store.get().toast).toBe('Fix the marked passages before exporting.');
    expect(context.store.get().exportDialog).not.toBeNull();
    expect(shell.calls).toEqual([]);
    expect(usage).not.toHaveBeenCalled();
  });

  it('nothing when a passage only partly matches its quote', async () => {
    const story = version('v1', [passage('garage', 1, 1, 'We started in a big garage.')]);
    const { context } = exportPage(openProjectOf(exportDocument({ plans: [story] })));
    await runExport(context, choices('captions'));
    expect(context.store.get().toast).toBe('Export ready.');
  });

  const withoutRecording = () => {
    const { sourceMedia: _, ...document } = exportDocument();
    return { ...document, sourceMediaPath: '', exportSettings: { ...document.exportSettings, sourcePath: '', sourceDuration: '' } };
  };
  it.each<[string, () => ProjectDocument, ExportChoices, (shell: ReturnType<typeof exportPage>['shell']) => void, string]>([
    ['a failing render', exportDocument, choices('video'), (shell) => shell.fail('render_video', 'Video export failed. Confirm the selected source video includes picture and audio, then try again.'), 'Video export failed. Confirm the selected source video includes picture and audio, then try again.'],
    ['a folder outside the text-file scope', exportDocument, choices('captions', { location: '/typed' }), (shell) => shell.fail('plugin:fs|write_text_file', 'Orvane has no access to /typed/x.srt. Choose the file in a dialog or drop it onto the window first.'), 'Orvane has no access to /typed/x.srt. Choose the file in a dialog or drop it onto the window first.'],
    ['a refused export file name', exportDocument, choices('csv'), (shell) => shell.fail('save_project_export', 'Invalid export filename.'), 'Invalid export filename.'],
    ['video without a recording', withoutRecording, choices('video'), () => {}, 'Choose a source video before exporting a finished video.'],
    ['audio without a recording', withoutRecording, choices('audio'), () => {}, 'Choose a source recording before exporting audio.'],
    ['Final Cut XML without a recording', withoutRecording, choices('xml', { editingApp: 'final-cut' }), () => {}, 'Link a recording and create a story first.'],
    ['passages all past the end of the recording', () => exportDocument({ sourceMedia: { ...exportDocument().sourceMedia!, durationSeconds: 5 } }), choices('captions'), () => {}, 'This version has no usable source ranges to export.'],
  ])('%s: its text in the toast, no record, and the run ends', async (_, document, chosen, arrange, text) => {
    const { shell, context } = exportPage(openProjectOf(document()));
    arrange(shell);
    await runExport(context, chosen);
    expect(context.store.get().toast).toBe(text);
    expect(storedExports(context)).toEqual([]);
    expect(shell.callsOf('save_project')).toEqual([]);
    expect(usage.mock.calls.map(([, name]) => name)).toEqual(['export_started', 'export_failed']);
    expect(usage.mock.calls[1]![2]).toMatchObject({ reason: 'export' });
    expect(exportRun.of(context).get().exporting).toBe(false);
    expect(isBusy(context.store.get())).toBe(false);
  });
});

describe('while runExport runs', () => {
  // The record belongs to the project exported: a copy of its folder has the same id and is another project.
  it.each([
    { opened: 'another project', other: () => openProjectOf(exportDocument({ id: 'another-project' }), '/projects/Other') },
    { opened: 'a copy of its folder', other: () => openProjectOf(exportDocument(), '/projects/Harbour Talk copy') },
  ])('the page is busy, the dialog is closed and the panel shows the start; with $opened opened meanwhile the record goes into the exported folder', async ({ other: made }) => {
    const { shell, context } = exportPage();
    let finish: (value: unknown) => void = () => {};
    shell.answer('render_video', (args: Record<string, unknown>) => new Promise((resolve) => (finish = () => resolve({ path: args.outputPath }))));
    shell.answer('load_project', () => [FOLDER, JSON.stringify(exportDocument()), SRT_TEXT]);
    openExportDialog(context, 'v1');
    const running = runExport(context, choices('video'));

    expect(context.store.get().exportDialog).toBeNull();
    expect(isBusy(context.store.get())).toBe(true);
    expect(exportRun.of(context).get()).toMatchObject({ exporting: true, minimised: false, percent: 0, stageLabel: 'Preparing export…' });

    const other = made();
    context.store.update({ project: other });
    await vi.waitFor(() => expect(shell.callsOf('render_video')).toHaveLength(1));
    finish(undefined);
    await running;
    await storeEverythingNow(context);

    expect(context.store.get().project).toBe(other);
    const saves = shell.callsOf('save_project');
    expect(saves.map((call) => call.args.existingFolder)).toEqual([FOLDER]);
    expect(JSON.parse(String(saves[0]!.args.manifestJson)).exports).toEqual([expect.objectContaining({ planId: 'v1', localPath: `${FOLDER}/exports/Harbour Talk-${STAMP}.mp4` })]);
    expect(context.store.get().toast).toBe('Export ready.');
    expect(usage.mock.calls.at(-1)![1]).toBe('export_finished');
    expect(isBusy(context.store.get())).toBe(false);
  });

  it('an audio run starts with its own stage', async () => {
    const { context } = exportPage();
    const running = runExport(context, choices('audio'));
    expect(exportRun.of(context).get().stageLabel).toBe('Preparing audio…');
    await running;
  });
});
