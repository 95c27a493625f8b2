import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from '../App';
import { createPageContext, PERSONALISATION_KEY, PLATFORM_SETUP_KEY, setImportAlert } from '../core';
import { fixedFreshness, memoryStorage, testShell, type Answer, type TestShell } from '../core/testSupport';
import { interviewStore } from '../interview';
import { newProjectDocument } from '../project';
import { transcriptionStore } from '../transcription';
import { finishGettingStarted } from './actions';
import { FailureBoundary } from './FailureBoundary';

function renderPage(options: { insideShell?: boolean; answers?: Record<string, Answer>; stored?: Record<string, string> } = {}) {
  const shell = testShell(options.insideShell ?? true, options.answers ?? {});
  const storage = memoryStorage(options.stored ?? {});
  const context = createPageContext(shell, storage, fixedFreshness());
  render(
    <FailureBoundary>
      <App context={context} />
    </FailureBoundary>,
  );
  return { shell, storage, context, store: context.store };
}

// Inside the shell the page starts by listening to download progress and folder pairings,
// asking the selected speech model's status and polling the editors' status; the tests below
// compare only what their action calls.
const START_OPERATIONS = new Set(['listen', 'transcription_status', 'premiere_status', 'premiere_pairing_status', 'resolve_status']);

function callsAfterStart(shell: TestShell) {
  return shell.calls.filter((call) => !START_OPERATIONS.has(call.operation));
}

function openDocument() {
  return { document: newProjectDocument('Harbour', undefined, undefined, fixedFreshness()), folder: '/projects/Harbour', srtText: '' };
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('outside the shell', () => {
  it('renders the projects screen and calls no command, now or from any timer', () => {
    vi.useFakeTimers();
    const { shell, store } = renderPage({ insideShell: false });
    expect(document.querySelector('main.orvane-app > header.orvane-header')).not.toBeNull();
    expect(document.querySelector('[data-screen="projects"]')).not.toBeNull();
    act(() => {
      vi.advanceTimersByTime(10 * 60 * 1000);
    });
    expect(shell.calls).toEqual([]);
    expect(store.get().gettingStartedOpen).toBe(false);
  });
});

describe('the header', () => {
  it('shows the build label, and the toast only once there is one', () => {
    const { store } = renderPage();
    expect(screen.getByText('Demo · 0.1.10 · local')).toHaveProperty('className', 'demo-build');
    expect(document.querySelector('.toast')).toBeNull();
    act(() => store.update({ toast: 'Could not save export: Permission denied (os error 13)' }));
    expect(document.querySelector('.toast')?.textContent).toBe('Could not save export: Permission denied (os error 13)');
  });

  it('shows the open project’s name except on the projects screen', () => {
    const { store } = renderPage();
    act(() => store.update({ project: openDocument() }));
    expect(document.querySelector('.project-title')).toBeNull();
    act(() => store.update({ screen: 'vision' }));
    expect(document.querySelector('.project-title')?.textContent).toBe('Harbour');
  });

  it('the brand button goes to the overview at once and a failing save shows its text', async () => {
    let fail: (reason: string) => void = () => {};
    const { shell, store } = renderPage({ answers: { save_project: () => new Promise((_, reject) => (fail = reject)) } });
    act(() => store.update({ project: openDocument(), screen: 'review' }));
    fireEvent.click(screen.getByRole('button', { name: 'Go to project overview' }));
    expect(store.get().screen).toBe('projects');
    // A project that opens is looked up for a copy Orvane kept of it; then the brand button saves.
    expect(callsAfterStart(shell).map((call) => call.operation)).toEqual(['rescued_project_edit', 'save_project']);
    await act(async () => fail('The selected save folder is not an Orvane project.'));
    expect(store.get().toast).toBe('The selected save folder is not an Orvane project.');
  });

  it('the brand button without an open project only changes the screen', () => {
    const { shell, store } = renderPage();
    act(() => store.update({ screen: 'vision' }));
    fireEvent.click(screen.getByRole('button', { name: 'Go to project overview' }));
    expect(store.get().screen).toBe('projects');
    expect(callsAfterStart(shell)).toEqual([]);
  });
});

describe('the menu drawer', () => {
  function openDrawer() {
    fireEvent.click(screen.getByRole('button', { name: 'Open menu' }));
    return screen.getByRole('complementary', { name: 'Main menu' });
  }

  it('lists "Project settings" only while a project is open', () => {
    const { store } = renderPage();
    expect(within(openDrawer()).queryByText('Project settings')).toBeNull();
    act(() => store.update({ project: openDocument() }));
    expect(within(screen.getByRole('region', { name: 'Projects' })).getByText('Project settings')).toBeTruthy();
    expect(within(screen.getByRole('region', { name: 'Demo and privacy' })).getByText('Demo & privacy').tagName).toBe('SMALL');
  });

  it('closes when an entry is chosen, and the entry does its work', () => {
    const { store } = renderPage();
    fireEvent.click(within(openDrawer()).getByText('App settings'));
    expect(store.get().drawerOpen).toBe(false);
    expect(screen.getByRole('dialog', { name: 'Settings' })).toBeTruthy();
  });

  it('"Open saved project" opens the chosen project.json', async () => {
    const stored = { name: 'Harbour', plans: [] };
    const { shell, store } = renderPage({ answers: { load_project: () => ['/projects/Harbour', JSON.stringify(stored), ''] } });
    shell.openDialogAnswer = '/projects/Harbour/project.json';
    const entry = within(openDrawer()).getByText('Open saved project');
    await act(async () => fireEvent.click(entry));
    expect(callsAfterStart(shell).slice(0, 2)).toEqual([
      { operation: 'openDialog', args: { filters: [{ name: 'Orvane project', extensions: ['json'] }] } },
      { operation: 'load_project', args: { path: '/projects/Harbour/project.json' } },
    ]);
    expect(store.get()).toMatchObject({ screen: 'vision', project: { folder: '/projects/Harbour' } });
  });

  it('"New interview" opens the dialog emptied at step 1, whatever the last one was left holding', () => {
    const { context } = renderPage({ stored: { [PERSONALISATION_KEY]: '{"version":1,"completed":true,"platforms":["recording"],"sources":[]}' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create project' }));
    fireEvent.change(screen.getByTestId('interview-name'), { target: { value: 'Harbour' } });
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Add your interview' })).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => {
      interviewStore(context).update({ sourcePath: '/media/take.srt', transcriptText: '1\n00:00:01,000 --> 00:00:02,000\nHi\n' });
      setImportAlert(context, 'That transcript has no usable timestamped lines.');
    });

    fireEvent.click(within(openDrawer()).getByText('New interview'));
    const dialog = screen.getByRole('dialog', { name: 'Name this project' });
    expect((within(dialog).getByTestId('interview-name') as HTMLInputElement).value).toBe('');
    expect(screen.queryByTestId('import-alert')).toBeNull();
    expect(interviewStore(context).get()).toMatchObject({ step: 1, name: '', sourcePath: null, transcriptText: '' });
  });
});

describe('the vision screen', () => {
  it('shows the transcription status line of the open project, with a running transcription’s progress', () => {
    const { context, store } = renderPage();
    act(() => store.update({ project: openDocument(), screen: 'vision' }));
    const line = () => document.querySelector('section[data-screen="vision"] [data-testid="transcription-status-line"]')?.textContent;
    expect(line()).toBe('Preparing your transcript');
    act(() =>
      transcriptionStore(context).update({
        transcribing: true,
        currentTranscription: { jobId: 'job-1', projectId: store.get().project!.document.id },
        stage: 'Transcribing',
        percent: 41.6,
        elapsed: 65,
      }),
    );
    expect(line()).toBe('Transcribing · 42% · 1:05');
    act(() => {
      transcriptionStore(context).update({ transcribing: false, currentTranscription: null });
      store.update({ project: { ...openDocument(), srtText: '1\n00:00:01,000 --> 00:00:02,000\nHi\n' } });
    });
    expect(line()).toBe('1 transcript lines ready');
  });
});

describe('App settings', () => {
  it('changes the selected model, tells whether it is installed, and closes only by its button', () => {
    const { store } = renderPage();
    act(() => store.update({ appSettingsOpen: true }));
    const dialog = screen.getByRole('dialog', { name: 'Settings' });
    expect(within(dialog).getByText('Download the selected transcriber when creating a media project')).toBeTruthy();
    fireEvent.change(within(dialog).getByLabelText('Transcriber model'), { target: { value: 'large-v3' } });
    expect(store.get().selectedModel).toBe('large-v3');
    act(() => store.update({ modelStatus: { modelInstalled: true } }));
    expect(within(dialog).getByText('Selected local transcriber ready')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(store.get().appSettingsOpen).toBe(true);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    expect(store.get().appSettingsOpen).toBe(false);
  });
});

describe('the Escape key', () => {
  it('closes the guide and the menus and ends title editing, but leaves the drawer and dialogs open', () => {
    const { store } = renderPage({ insideShell: false });
    act(() =>
      store.update({
        guideOpen: true,
        versionMenuId: 'v-1',
        projectMenuPath: '/projects/Harbour',
        editingVersionTitleId: 'v-2',
        drawerOpen: true,
        helpOpen: true,
      }),
    );
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(store.get()).toMatchObject({
      guideOpen: false,
      versionMenuId: null,
      projectMenuPath: null,
      editingVersionTitleId: null,
      drawerOpen: true,
      helpOpen: true,
    });
  });

  it('ignores other keys', () => {
    const { store } = renderPage();
    act(() => store.update({ guideOpen: true }));
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(store.get().guideOpen).toBe(true);
  });
});

describe('Getting started', () => {
  it.each([
    { name: 'a user with a chosen platform has the answers completed silently', platform: '{"version":1,"completed":true,"platform":"premiere"}', opens: false, stored: '{"version":1,"completed":true,"platforms":["premiere"],"sources":[]}' },
    { name: 'a first start opens Getting started', platform: undefined, opens: true, stored: null },
  ])('inside the shell, $name', ({ platform, opens, stored }) => {
    const { storage, store } = renderPage({ stored: platform ? { [PLATFORM_SETUP_KEY]: platform } : {} });
    expect(store.get().gettingStartedOpen).toBe(opens);
    expect(storage.getItem(PERSONALISATION_KEY)).toBe(stored);
  });

  it('finishing with no editor stores "recording", as the preference too when none was chosen', () => {
    const storage = memoryStorage();
    const context = createPageContext(testShell(), storage, fixedFreshness());
    context.store.update({ gettingStartedOpen: true, screen: 'vision' });
    finishGettingStarted(context, ['recording'], ['audio']);
    expect(storage.getItem(PLATFORM_SETUP_KEY)).toBe('{"version":1,"completed":true,"platform":"recording"}');
    expect(context.store.get()).toMatchObject({ gettingStartedOpen: false, screen: 'projects', platformPreference: { completed: true } });
  });

  it('finishing while a preference is stored leaves it as it was, and the first editor other than "recording" wins otherwise', () => {
    const chosen = '{"version":1,"completed":true,"platform":"final-cut"}';
    const kept = memoryStorage({ [PLATFORM_SETUP_KEY]: chosen });
    finishGettingStarted(createPageContext(testShell(), kept, fixedFreshness()), ['premiere'], []);
    expect(kept.getItem(PLATFORM_SETUP_KEY)).toBe(chosen);

    const fresh = memoryStorage();
    finishGettingStarted(createPageContext(testShell(), fresh, fixedFreshness()), ['recording', 'davinci-resolve'], []);
    expect(fresh.getItem(PLATFORM_SETUP_KEY)).toBe('{"version":1,"completed":true,"platform":"davinci-resolve"}');
  });
});

describe('the failure boundary', () => {
  function Broken(): never {
    throw new Error('Cannot read properties of undefined <reading "cuts">');
  }

  it('replaces the page with the start-up failure page and logs the component trace', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <FailureBoundary>
        <Broken />
      </FailureBoundary>,
    );
    const page = document.querySelector('main') as HTMLElement;
    expect([...page.children].map((child) => child.textContent)).toEqual([
      'Orvane could not start',
      'Cannot read properties of undefined reading "cuts"',
      'Please send this message with a screenshot so it can be fixed.',
    ]);
    expect(page.style.padding).toBe('32px');
    expect(page.style.color).toBe('rgb(44, 33, 59)');
    expect(logged).toHaveBeenCalledWith('Orvane startup error', expect.any(Error), expect.stringContaining('Broken'));
  });
});

describe('the frame', () => {
  it('mounts the page’s parts as children of its main element in the frame’s order', () => {
    const { context, store } = renderPage();
    act(() => {
      setImportAlert(context, 'That transcript has no usable timestamped lines.');
      transcriptionStore(context).update({ downloading: true });
      store.update({ drawerOpen: true, appSettingsOpen: true });
      interviewStore(context).update({ open: true });
    });
    const main = document.querySelector('main.orvane-app')!;
    expect([...main.children].map((child) => (child.getAttribute('data-testid') ?? child.className) || child.tagName)).toEqual([
      'modal-backdrop personalisation-backdrop',
      'import-alert',
      'orvane-header',
      'model-download-status',
      'drawer-scrim',
      'drawer',
      'modal-backdrop',
      'projects-screen',
      'new-interview-backdrop',
    ]);
    expect(main.children[6]!.querySelector('[role="dialog"]')?.className).toBe('modal settings');
  });
});

describe('the start of the page', () => {
  it('renders the frame into #root and links the web fonts without waiting for them', async () => {
    document.body.innerHTML = '<div id="root"></div>';
    await act(async () => {
      await import('../main');
    });
    expect(document.querySelector('#root > main.orvane-app > header.orvane-header')).not.toBeNull();
    const fonts = document.head.querySelector('link[data-web-fonts]') as HTMLLinkElement;
    expect(fonts.href).toContain('family=DM+Sans:wght@400;500;600;700&family=Outfit:wght@500;600;700;800&display=swap');
  });
});
