import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { App } from '../App';
import { openExportDialog } from '../core';
import { settle } from '../transcription/testSupport';
import { openProjectExport } from './openProjectExport';
import { exportRun } from './state';
import { exportDocument, exportPage, openProjectOf, passage, STORY, version } from './testSupport';

afterEach(async () => {
  cleanup();
  await settle();
});

const NEWER = version('v2', [passage('garage', 1, 1, 'We started in a garage.')], { title: 'Short cut' });
const UNFINISHED = version('v0', [], { title: 'Preparing Version 3' });

function renderPage(document = exportDocument({ plans: [NEWER, UNFINISHED, STORY] })) {
  const page = exportPage(openProjectOf(document));
  render(<App context={page.context} />);
  return page;
}

async function press(element: HTMLElement) {
  await act(async () => {
    fireEvent.click(element);
    await settle();
  });
}

const dialog = () => screen.getByRole('dialog', { name: /^Export / });

describe('the export dialog', () => {
  it('offers the complete versions newest first and the formats in order, XML with its editing app', async () => {
    const { context } = renderPage();
    await act(async () => openExportDialog(context, 'v1'));
    expect(screen.getByRole('heading', { name: 'Export Story v1' })).toBeTruthy();
    const options = within(dialog()).getAllByRole('option').map((option) => option.textContent);
    expect(options).toEqual(['Version 2 · Short cut', 'Version 1 · Story v1']);

    const formats = within(screen.getByRole('group', { name: 'Format' })).getAllByRole('button');
    expect(formats.map((button) => [button.textContent, button.className])).toEqual([
      ['Video', 'selected'],
      ['Audio only', ''],
      ['XML', ''],
      ['Captions', ''],
      ['Marker list', ''],
    ]);
    expect(dialog().textContent).toContain('Original resolution · H.264 MP4');
    await press(formats[1]!);
    expect(dialog().textContent).toContain('48 kHz, 24-bit WAV · reviewed passages in story order');
    await press(formats[2]!);
    const apps = within(dialog()).getByRole('combobox', { name: 'Editing app' }) as HTMLSelectElement;
    expect([...apps.options].map((option) => option.textContent)).toEqual([
      'Premiere Pro (.xml)',
      'Final Cut Pro (.fcpxml)',
      'DaVinci Resolve (.xml)',
    ]);
    expect(apps.value).toBe('premiere');
  });

  it('sets the editing app from the preferred platform on opening, on a new version and on a new preference', async () => {
    const { context } = renderPage();
    const prefer = (platform: 'davinci-resolve' | 'final-cut' | 'recording') =>
      act(async () => context.store.update({ platformPreference: { version: 1, completed: true, platform } }));
    const app = () => exportRun.of(context).get().editingApp;

    await prefer('davinci-resolve');
    await act(async () => openExportDialog(context, 'v1'));
    expect(app()).toBe('davinci-resolve');
    await prefer('final-cut');
    expect(app()).toBe('final-cut');
    await act(async () => exportRun.of(context).update({ editingApp: 'premiere' }));
    await act(async () => {
      fireEvent.change(within(dialog()).getByRole('combobox', { name: 'Version' }), { target: { value: 'v2' } });
    });
    expect(app()).toBe('final-cut');
    await prefer('recording');
    expect(app()).toBe('premiere');
  });

  it('shows the default location until one is typed or chosen, and resets it and the format on the next opening', async () => {
    const { context, shell } = renderPage();
    await act(async () => openExportDialog(context, 'v1'));
    const field = () => within(dialog()).getByRole('textbox', { name: /Location/ }) as HTMLInputElement;
    expect(field().value).toBe('/projects/Harbour Talk/exports');
    await act(async () => fireEvent.change(field(), { target: { value: '/typed' } }));
    expect(context.store.get().exportDialog?.location).toBe('/typed');
    await act(async () => fireEvent.change(field(), { target: { value: '' } }));
    expect(field().value).toBe('/projects/Harbour Talk/exports');

    shell.answerDialog('open', '/picked/folder');
    await press(within(dialog()).getByRole('button', { name: 'Choose…' }));
    expect(field().value).toBe('/picked/folder');
    expect(shell.callsOf('plugin:dialog|open')[0]!.args).toMatchObject({ directory: true });
    await press(within(dialog()).getByRole('button', { name: 'Captions' }));
    await press(within(dialog()).getByRole('checkbox', { name: 'Open location after export' }));

    await press(within(dialog()).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog', { name: /^Export / })).toBeNull();
    await act(async () => openExportDialog(context, 'v1'));
    expect(field().value).toBe('/projects/Harbour Talk/exports');
    expect(within(dialog()).getByRole('button', { name: 'Video' }).className).toBe('selected');
    expect((within(dialog()).getByRole('checkbox', { name: 'Open location after export' }) as HTMLInputElement).checked).toBe(true);
  });

  it('runs from "Export", disabled as "Exporting…" while a run is under way', async () => {
    const { context, shell } = renderPage();
    let finish: () => void = () => {};
    shell.answer('render_video', (args: Record<string, unknown>) => new Promise((resolve) => (finish = () => resolve({ path: args.outputPath }))));
    await act(async () => openExportDialog(context, 'v1'));
    await press(within(dialog()).getByRole('button', { name: 'Export' }));
    expect(screen.queryByRole('dialog', { name: /^Export / })).toBeNull();

    await act(async () => openExportDialog(context, 'v1'));
    const busy = within(dialog()).getByRole('button', { name: 'Exporting…' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    await act(async () => {
      finish();
      await settle();
    });
    expect(within(dialog()).getByRole('button', { name: 'Export' })).toBeTruthy();
    expect(context.store.get().project!.document.exports).toHaveLength(1);
  });
});

describe('the export progress panel', () => {
  it('follows render progress, never draws less than 2 %, and folds by its button, a press outside, and opens by a click', async () => {
    const { context, shell } = renderPage();
    let finish: () => void = () => {};
    shell.answer('render_video', (args: Record<string, unknown>) => new Promise((resolve) => (finish = () => resolve({ path: args.outputPath }))));
    await act(async () => openExportDialog(context, 'v1'));
    await press(within(dialog()).getByRole('button', { name: 'Export' }));

    const panel = () => document.querySelector('.export-progress') as HTMLElement;
    const bar = () => panel().querySelector('.determinate-progress') as HTMLElement;
    expect(panel().getAttribute('role')).toBe('status');
    expect(panel().textContent).toContain('Preparing export…0% complete');
    expect(bar().getAttribute('aria-label')).toBe('Video render 0% complete');
    expect((bar().firstChild as HTMLElement).style.width).toBe('2%');
    expect(panel().textContent).toContain('dont close this window during the export');

    await act(async () => {
      shell.emit('render-progress', { percent: 1, stage: 'Preparing source video…' });
      shell.emit('render-progress', { percent: 47.6 });
      shell.emit('render-progress', { percent: 'lots', stage: '' });
    });
    expect(panel().textContent).toContain('Preparing source video…48% complete');
    expect((bar().firstChild as HTMLElement).style.width).toBe('47.6%');

    const minimise = within(panel()).getByRole('button', { name: 'Minimize export progress' });
    await press(minimise);
    expect(panel().className).toBe('model-download-status export-progress minimized');
    expect(panel().textContent).not.toContain('dont close');
    await press(panel());
    expect(panel().className).toBe('model-download-status export-progress');

    await act(async () => fireEvent.pointerDown(panel()));
    expect(panel().className).not.toContain('minimized');
    await act(async () => fireEvent.pointerDown(document.body));
    expect(within(panel()).getByRole('button', { name: 'Restore export progress' })).toBeTruthy();

    await act(async () => {
      shell.emit('render-progress', { percent: 99, stage: 'Validating…' });
      finish();
      await settle();
    });
    expect(panel()).toBeNull();
    expect(shell.listenerCount('render-progress')).toBe(1);
  });

  it('shows 0 % for a text export until it ends', async () => {
    const { context, shell } = renderPage();
    let finish: () => void = () => {};
    shell.answer('save_project_export', (args: Record<string, unknown>) => new Promise((resolve) => (finish = () => resolve(`/x/${String(args.filename)}`))));
    await act(async () => openExportDialog(context, 'v1'));
    await press(within(dialog()).getByRole('button', { name: 'Captions' }));
    await press(within(dialog()).getByRole('button', { name: 'Export' }));
    expect(document.querySelector('.export-progress')?.textContent).toContain('Preparing export…0% complete');
    await act(async () => {
      finish();
      await settle();
    });
    expect(document.querySelector('.export-progress')).toBeNull();
    expect(context.store.get().toast).toBe('Export ready.');
  });
});

describe('openProjectExport', () => {
  function storedProject(plans = [UNFINISHED, STORY]) {
    const page = exportPage(openProjectOf(exportDocument({ id: 'open-one' })));
    page.context.store.update({ screen: 'projects', projectMenuPath: '/projects/Stored' });
    page.shell.answer('load_project', ['/projects/Stored', JSON.stringify(exportDocument({ id: 'stored', plans })), 'srt text']);
    return page;
  }

  it('opens the stored project and the dialog on its first complete version, staying on the projects screen', async () => {
    const { context } = storedProject();
    await openProjectExport(context, '/projects/Stored');
    const state = context.store.get();
    expect(state.project).toMatchObject({ folder: '/projects/Stored', srtText: 'srt text', document: { id: 'stored' } });
    expect(state.exportDialog).toEqual({ versionId: 'v1', format: 'video', location: '' });
    expect(state).toMatchObject({ screen: 'projects', projectMenuPath: null });
  });

  it.each([
    ['without a complete version', (shell: ReturnType<typeof exportPage>['shell']) => void shell, [UNFINISHED], 'This project has no completed story to export yet.'],
    ['when the folder cannot be read', (shell: ReturnType<typeof exportPage>['shell']) => shell.fail('load_project', 'Could not read project.json: No such file or directory (os error 2)'), [STORY], 'Could not read project.json: No such file or directory (os error 2)'],
  ])('%s shows the toast and opens nothing', async (_, arrange, plans, text) => {
    const { context, shell } = storedProject(plans);
    arrange(shell);
    await openProjectExport(context, '/projects/Stored');
    expect(context.store.get()).toMatchObject({ toast: text, exportDialog: null, project: { document: { id: 'open-one' } } });
  });
});
