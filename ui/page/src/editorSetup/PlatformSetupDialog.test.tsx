import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../App';
import { createPageContext, PageContextProvider, PLATFORM_SETUP_KEY, type EditorSetupMode, type PlatformId } from '../core';
import { fixedFreshness, memoryStorage } from '../core/testSupport';
import { createFakeShell, type FakeShell } from '../shell/fakeShell';
import { later } from '../resolve/testSupport';
import { settle } from '../transcription/testSupport';
import type { PremiereStatusView } from './inputs';
import { PANEL_INSTALLED_KEY } from './panelFlag';
import { PlatformSetupDialog } from './PlatformSetupDialog';
import { systemName } from './platformName';

const recorded = vi.hoisted(() => [] as { name: string; data: unknown }[]);
vi.mock('../service', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../service')>()),
  recordUsage: (_context: unknown, name: string, data: unknown) => recorded.push({ name, data }),
}));

beforeEach(() => {
  recorded.length = 0;
});
afterEach(async () => {
  cleanup();
  await settle();
});

const CANNOT_OPEN = 'The editor could not be opened. Install it or open it from Applications, then return here.';

function resolveStatus(fields: Record<string, unknown> = {}) {
  return {
    state: 'Connected',
    installed: true,
    version: '19.1',
    edition: 'Resolve detected',
    helperInstalled: true,
    folder: '/home/editor/.local/share/Orvane/resolve-bridge-v1',
    message: '',
    requests: [],
    receipts: [],
    events: [],
    ...fields,
  };
}

/** The page with the setup dialog open; `resolve` answers `resolve_status` (none: it never answers). */
async function openSetup(options: {
  mode?: EditorSetupMode;
  initialPlatform?: PlatformId | null;
  stored?: Record<string, string>;
  resolve?: Record<string, unknown> | null;
  insideShell?: boolean;
} = {}) {
  const shell = createFakeShell({
    transcription_status: { modelInstalled: true },
    resolve_status: options.resolve === null ? () => new Promise(() => {}) : resolveStatus(options.resolve),
  });
  const storage = memoryStorage(options.stored ?? {});
  const context = createPageContext(options.insideShell === false ? { ...shell, insideShell: false } : shell, storage, fixedFreshness());
  render(createElement(App, { context }));
  await act(async () => {
    context.store.update({
      gettingStartedOpen: false,
      editorSetup: { open: true, mode: options.mode ?? 'preference', initialPlatform: options.initialPlatform ?? null },
    });
    await settle();
  });
  return { shell, storage, context, dialog: () => screen.getByRole('dialog', { name: /Where do you edit|Set up|Connect|Work with/ }) };
}

const clickIn = async (scope: HTMLElement, name: string | RegExp) => {
  await act(async () => {
    fireEvent.click(within(scope).getByRole('button', { name }));
    await settle();
  });
};
const choiceNames = (dialog: HTMLElement) => [...dialog.querySelectorAll('.setup-choices button b')].map((b) => b.textContent);
const noticeOf = (dialog: HTMLElement) => within(dialog).queryByRole('status')?.textContent ?? null;

const CHOSEN = (platform: string) => `{"version":1,"completed":true,"platform":"${platform}"}`;

describe('the editor setup dialog: choosing and closing', () => {
  const modes: {
    name: string;
    mode: EditorSetupMode;
    stored?: string;
    initialPlatform?: PlatformId;
    eyebrow: string;
    heading: string;
    choices: string[] | null;
    pick?: string;
    close: 'Continue' | 'Close platform setup' | 'Escape';
    storedAfter: string | null;
    event: string | null;
  }[] = [
    {
      name: 'a first run closed without a choice stores the default',
      mode: 'preference',
      eyebrow: 'Welcome to Orvane',
      heading: 'Where do you edit?',
      choices: ['Premiere Pro', 'Final Cut Pro', 'DaVinci Resolve', 'Decide later'],
      close: 'Close platform setup',
      storedAfter: CHOSEN('recording'),
      event: 'recording',
    },
    {
      name: 'a first run that chooses Resolve stores it on Continue',
      mode: 'preference',
      eyebrow: 'Welcome to Orvane',
      heading: 'Where do you edit?',
      choices: ['Premiere Pro', 'Final Cut Pro', 'DaVinci Resolve', 'Decide later'],
      pick: 'DaVinci Resolve',
      close: 'Continue',
      storedAfter: CHOSEN('davinci-resolve'),
      event: 'davinci-resolve',
    },
    {
      name: 'the preference mode opens on the stored platform',
      mode: 'preference',
      stored: CHOSEN('final-cut'),
      eyebrow: 'Editing platforms & connections',
      heading: 'Set up Final Cut Pro',
      choices: null,
      close: 'Escape',
      storedAfter: CHOSEN('final-cut'),
      event: 'final-cut',
    },
    {
      name: 'Getting started opens its editor directly',
      mode: 'preference',
      initialPlatform: 'final-cut',
      eyebrow: 'Welcome to Orvane',
      heading: 'Set up Final Cut Pro',
      choices: null,
      close: 'Continue',
      storedAfter: CHOSEN('final-cut'),
      event: 'final-cut',
    },
    {
      name: 'managing connections never changes the preference',
      mode: 'connections',
      stored: CHOSEN('premiere'),
      eyebrow: 'Editing platforms & connections',
      heading: 'Where do you edit?',
      choices: ['Premiere Pro', 'Final Cut Pro', 'DaVinci Resolve', 'Decide later'],
      pick: 'Decide later',
      close: 'Continue',
      storedAfter: CHOSEN('premiere'),
      event: null,
    },
    {
      name: 'adding a connection offers no "Decide later" and stores nothing',
      mode: 'add',
      eyebrow: 'Welcome to Orvane',
      heading: 'Where do you edit?',
      choices: ['Premiere Pro', 'Final Cut Pro', 'DaVinci Resolve'],
      pick: 'Final Cut Pro',
      close: 'Escape',
      storedAfter: null,
      event: null,
    },
  ];
  it.each(modes)('$name', async (row) => {
    const { storage, context, dialog } = await openSetup({
      mode: row.mode,
      initialPlatform: row.initialPlatform ?? null,
      stored: row.stored ? { [PLATFORM_SETUP_KEY]: row.stored } : {},
    });
    expect(dialog().querySelector('.setup-eyebrow')?.textContent).toBe(row.eyebrow);
    expect(within(dialog()).getByRole('heading', { level: 2 }).textContent).toBe(row.heading);
    if (row.choices) {
      expect(choiceNames(dialog())).toEqual(row.choices);
      expect(within(dialog()).queryByRole('button', { name: 'Continue' })).toBeNull();
    }
    if (row.pick) await clickIn(dialog(), new RegExp(`^${row.pick}`));
    if (row.close === 'Escape') {
      await act(async () => {
        fireEvent.keyDown(window, { key: 'Escape' });
        await settle();
      });
    } else {
      await clickIn(dialog(), row.close);
    }
    expect(screen.queryByRole('dialog', { name: /Where do you edit|Set up|Connect|Work with/ })).toBeNull();
    expect(storage.getItem(PLATFORM_SETUP_KEY)).toBe(row.storedAfter);
    expect(recorded).toEqual(row.event ? [{ name: 'platform_selected', data: { platform: row.event } }] : []);
    expect(context.store.get()).toMatchObject({ screen: 'projects', editorSetup: { open: false, initialPlatform: null } });
  });

  it('"← Choose a different platform" goes back to the chooser and clears the notice', async () => {
    const { shell, dialog } = await openSetup({ mode: 'connections' });
    shell.fail('open_editor_setup', CANNOT_OPEN);
    await clickIn(dialog(), /^Final Cut Pro/);
    await clickIn(dialog(), 'Open Final Cut Pro');
    expect(noticeOf(dialog())).toBe(CANNOT_OPEN);
    await clickIn(dialog(), '← Choose a different platform');
    expect(noticeOf(dialog())).toBeNull();
    expect(choiceNames(dialog())).toHaveLength(4);
  });
});

describe('the editor bodies', () => {
  it('Final Cut Pro and Premiere Pro, which have no Linux build, answer their Open buttons with the command’s text', async () => {
    const { shell, dialog, storage } = await openSetup({ mode: 'connections', stored: { [PANEL_INSTALLED_KEY]: 'yes' } });
    shell.fail('open_editor_setup', CANNOT_OPEN);
    await clickIn(dialog(), /^Final Cut Pro/);
    expect(within(dialog()).getByRole('heading', { name: 'No plugin or pairing required' })).toBeTruthy();
    await clickIn(dialog(), 'Open Final Cut Pro');
    expect(noticeOf(dialog())).toBe(CANNOT_OPEN);
    await clickIn(dialog(), '← Choose a different platform');
    await clickIn(dialog(), /^Premiere Pro/);
    await clickIn(dialog(), 'Open Premiere Pro');
    expect(noticeOf(dialog())).toBe(CANNOT_OPEN);
    expect(shell.callsOf('open_editor_setup').map((call) => call.args)).toEqual([{ target: 'final-cut' }, { target: 'premiere' }]);
    // The dialog stays usable.
    expect(within(dialog()).getByRole('button', { name: 'Open Premiere Pro' })).toHaveProperty('disabled', false);
    expect(storage.getItem(PANEL_INSTALLED_KEY)).toBe('yes');
  });

  it('outside the desktop shell opening an editor fails in the page and calls nothing', async () => {
    const { shell, dialog } = await openSetup({ initialPlatform: 'final-cut', insideShell: false });
    await clickIn(dialog(), 'Open Final Cut Pro');
    expect(noticeOf(dialog())).toBe('Error: Open the installed Orvane desktop app to set up your editor.');
    expect(shell.callsOf('open_editor_setup')).toEqual([]);
  });

  it('Premiere Pro: the installer steps until the plugin is installed, with the file manager in the Linux texts', async () => {
    const { shell, dialog, storage } = await openSetup({ initialPlatform: 'premiere' });
    shell.answer('premiere_assets', { panel: '/opt/orvane/premiere/Orvane-Premiere-0.1.10.ccx', sample: '/opt/orvane/sample.mp4' });
    shell.answer('reveal_in_finder', null);
    shell.answer('open_editor_setup', null);
    expect(dialog().querySelector('.setup-hint')?.textContent).toMatch(/^Premiere 26\.3 or newer · Linux/);
    expect(within(dialog()).getByRole('heading', { name: 'Install the Premiere plugin' })).toBeTruthy();
    expect(within(dialog()).queryByRole('button', { name: 'Continue' })).toBeNull();

    await clickIn(dialog(), 'Install Premiere plugin');
    expect(noticeOf(dialog())).toBe('Installer opened. Finish installation in Creative Cloud, then click “I’ve installed the plugin”.');
    const help = dialog().querySelector('details')!;
    expect(help.querySelector('p')?.textContent).toBe(
      'Click Show plugin installer. A file manager window will open with one file named Orvane-Premiere-0.1.10.ccx. ' +
        'Double-click that file, then click Install in Creative Cloud. When it finishes, return here and choose I’ve installed the plugin.',
    );
    await clickIn(dialog(), 'Show plugin installer');
    expect(noticeOf(dialog())).toBe(
      'The file manager opened the plugin installer. Double-click Orvane-Premiere-0.1.10.ccx, then click Install in Creative Cloud.',
    );
    await clickIn(dialog(), 'Try sample interview');
    expect(shell.callsOf('reveal_in_finder').map((call) => call.args.path)).toEqual([
      '/opt/orvane/premiere/Orvane-Premiere-0.1.10.ccx',
      '/opt/orvane/sample.mp4',
    ]);

    await clickIn(dialog(), 'I’ve installed the plugin');
    expect(storage.getItem(PANEL_INSTALLED_KEY)).toBe('yes');
    expect(within(dialog()).getByRole('heading', { name: 'Connect and create your story' })).toBeTruthy();
    expect(within(dialog()).getByRole('button', { name: 'Continue' })).toBeTruthy();
    await clickIn(dialog(), 'Open Premiere Pro');
    expect(noticeOf(dialog())).toBe('Premiere opened. Find Orvane under Window → UXP Plugins.');
  });

  it.each([
    ['Linux x86_64', 'Linux (x86-64)'],
    ['Linux aarch64', 'Linux (ARM64)'],
    ['Linux', 'Linux'],
    ['', 'Linux'],
  ])('names the system %j as %j', (platform, name) => {
    expect(systemName(platform)).toBe(name);
  });

  const resolveStates: {
    name: string;
    status: Record<string, unknown> | null;
    heading: string;
    text: string;
    button: string | null;
    command?: string;
    notice?: string;
    chooserLine: string;
    removeEnabled: boolean;
  }[] = [
    {
      name: 'connected',
      status: { state: 'Connected' },
      heading: 'Setup complete',
      text: 'In Resolve, select one original interview clip and run Workspace → Scripts → Orvane → 01 Send clip to Orvane.',
      button: 'Done',
      chooserLine: 'Set up the Resolve helper.',
      removeEnabled: true,
    },
    {
      name: 'installed, waiting for a restart',
      status: { state: 'RestartRequired' },
      heading: 'Restart Resolve to finish setup',
      text: 'Run Workspace → Scripts → Orvane → 03 Check connection.',
      button: 'Open Resolve',
      command: 'open_editor_setup',
      chooserLine: 'Set up the Resolve helper.',
      removeEnabled: true,
    },
    {
      name: 'Resolve without the helper',
      status: { state: 'NotInstalled', helperInstalled: false },
      heading: 'Set up Resolve',
      text: 'Install Orvane’s helper for this computer.',
      button: 'Set up Resolve',
      command: 'resolve_install',
      notice: 'Helper installed. Restart Resolve, then run 03 Check connection.',
      chooserLine: 'Set up the Resolve helper.',
      removeEnabled: false,
    },
    {
      name: 'no Resolve',
      status: { state: 'Unavailable', installed: false, helperInstalled: true },
      heading: 'Use XML workflow',
      text: 'DaVinci Resolve was not found. Export a DaVinci Resolve XML and import it into the project containing your original media.',
      button: null,
      chooserLine: 'Use the XML workflow.',
      removeEnabled: true,
    },
    {
      name: 'no status yet',
      status: null,
      heading: 'Use XML workflow',
      text: 'DaVinci Resolve was not found. Export a DaVinci Resolve XML and import it into the project containing your original media.',
      button: null,
      chooserLine: 'Use the XML workflow.',
      removeEnabled: false,
    },
  ];
  it.each(resolveStates)('DaVinci Resolve, $name', async (row) => {
    const { shell, dialog } = await openSetup({ mode: 'connections', resolve: row.status });
    const resolveChoice = within(dialog()).getByRole('button', { name: /^DaVinci Resolve/ });
    expect(resolveChoice.querySelector('span')?.textContent).toBe(row.chooserLine);
    await clickIn(dialog(), /^DaVinci Resolve/);
    const step = dialog().querySelector('.setup-step')!;
    expect(step.querySelector('h3')?.textContent).toBe(row.heading);
    expect(step.querySelector('p')?.textContent).toBe(row.text);
    expect([...step.querySelectorAll('button')].map((button) => button.textContent)).toEqual(row.button ? [row.button] : []);
    const help = dialog().querySelector('details')!;
    expect(help.querySelector('summary')?.textContent).toBe('Connection help');
    expect(help.querySelector('p')?.textContent).toBe('Use XML workflow if Resolve cannot run the helper.');
    expect(within(help).getByRole('button', { name: 'Remove helper' })).toHaveProperty('disabled', !row.removeEnabled);
    if (row.command) {
      shell.answer(row.command, null);
      await clickIn(dialog(), row.button!);
      expect(shell.callsOf(row.command)).toHaveLength(1);
      expect(noticeOf(dialog())).toBe(row.notice ?? null);
    }
    if (row.button === 'Done') {
      await clickIn(dialog(), 'Done');
      expect(screen.queryByRole('dialog')).toBeNull();
    }
  });

  it('Resolve’s connection help shows the status message and runs diagnostics and removal', async () => {
    const { shell, dialog } = await openSetup({
      initialPlatform: 'davinci-resolve',
      resolve: { message: 'Resolve is connected. Run a Resolve command whenever you are ready.' },
    });
    const help = dialog().querySelector('details')!;
    expect(help.querySelector('p')?.textContent).toBe('Resolve is connected. Run a Resolve command whenever you are ready.');
    shell.answer('resolve_diagnostics', '/home/editor/.local/share/Orvane/resolve-bridge-v1/diagnostics-1.txt');
    shell.fail('reveal_in_finder', 'That item could not be found.');
    await clickIn(help, 'Export diagnostics');
    expect(shell.callsOf('reveal_in_finder').map((call) => call.args)).toEqual([
      { path: '/home/editor/.local/share/Orvane/resolve-bridge-v1/diagnostics-1.txt' },
    ]);
    expect(noticeOf(dialog())).toBe('That item could not be found.');
    shell.answer('resolve_remove', null);
    await clickIn(help, 'Remove helper');
    expect(noticeOf(dialog())).toBe('Resolve helper removed.');
  });

  it('the recording body names the export and the menu', async () => {
    const { dialog } = await openSetup({ initialPlatform: 'recording' });
    expect([...dialog().querySelectorAll('p')].map((p) => p.textContent)).toEqual([
      'Choose a recording or SRT transcript to create an interview. Review your story and use Export… when it’s ready.',
      'No editor connection is required. Set up Premiere or Final Cut any time from menu → Editing platform & connections.',
    ]);
  });
});

describe('the dialog’s actions', () => {
  it('while one runs every action button is disabled, and the buttons that only change the dialog are not', async () => {
    const { shell, dialog } = await openSetup({ initialPlatform: 'premiere' });
    const answer = later<unknown>();
    shell.answer('open_editor_setup', () => answer.promise);
    await clickIn(dialog(), 'Install Premiere plugin');
    const enabled = () =>
      [...dialog().querySelectorAll('button')].filter((button) => !button.disabled).map((button) => button.textContent);
    expect(enabled()).toEqual(['×', '← Choose a different platform', 'I’ve installed the plugin']);
    await act(async () => {
      answer.reject('Creative Cloud did not open.');
      await settle();
    });
    expect(noticeOf(dialog())).toBe('Creative Cloud did not open.');
    expect(enabled()).toContain('Install Premiere plugin');
  });
});

describe('the dialog over a Premiere status', () => {
  function premiereStatus(fields: Partial<PremiereStatusView> = {}): PremiereStatusView {
    return { state: 'Connected', panelSeen: false, folder: '/home/editor/Premiere Bridge', local: { error: null }, requests: [], ...fields };
  }

  function renderDialog(status: PremiereStatusView | null, error = '') {
    const shell: FakeShell = createFakeShell({ reveal_in_finder: null });
    const storage = memoryStorage();
    const context = createPageContext(shell, storage, fixedFreshness());
    const onUse = vi.fn();
    const props = {
      mode: 'preference' as const,
      firstRun: false,
      initial: 'premiere' as const,
      initialPlatform: 'premiere' as const,
      resolveStatus: null,
      error,
      onDone: vi.fn(),
      onUse,
    };
    const view = render(
      <PageContextProvider value={context}>
        <PlatformSetupDialog {...props} status={status} />
      </PageContextProvider>,
    );
    const rerender = (next: PremiereStatusView | null) =>
      view.rerender(
        <PageContextProvider value={context}>
          <PlatformSetupDialog {...props} status={next} />
        </PageContextProvider>,
      );
    return { shell, storage, onUse, rerender };
  }

  it('"Reveal connection folder" waits for the first status, and a status that saw the panel sets the flag', async () => {
    const { shell, storage, rerender } = renderDialog(null);
    expect(screen.getByRole('button', { name: 'Reveal connection folder' })).toHaveProperty('disabled', true);
    expect(screen.queryByRole('button', { name: 'Continue' })).toBeNull();
    rerender(premiereStatus({ panelSeen: true }));
    expect(storage.getItem(PANEL_INSTALLED_KEY)).toBe('yes');
    expect(screen.getByRole('button', { name: 'Continue' })).toBeTruthy();
    expect(screen.getByText('Panel connected. Continue when you are ready.')).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Reveal connection folder' }));
      await settle();
    });
    expect(shell.callsOf('reveal_in_finder').map((call) => call.args)).toEqual([{ path: '/home/editor/Premiere Bridge' }]);
  });

  it('lists each incoming clip with its own button, and shows the bridge’s and the poll’s errors', async () => {
    const requests = [
      { jobId: 'a1b2c3d4', source: { name: 'Harbour.mov' } },
      { jobId: 'e5f6a7b8', source: { name: 'Garden.mov' } },
    ];
    const { onUse } = renderDialog(
      premiereStatus({ requests, local: { error: 'Port 47843 is in use.' } }),
      'The Premiere status could not be read.',
    );
    const help = screen.getByText('Having trouble installing the plugin?').closest('details')!;
    const rows = [...help.querySelectorAll('.setup-request')];
    expect(rows.map((row) => row.querySelector('span')?.textContent)).toEqual(['Harbour.mov', 'Garden.mov']);
    expect(within(help).getAllByRole('alert').map((line) => line.textContent)).toEqual([
      'Port 47843 is in use.',
      'The Premiere status could not be read.',
    ]);
    await act(async () => {
      fireEvent.click(within(rows[1] as HTMLElement).getByRole('button', { name: 'Open incoming clip' }));
      await settle();
    });
    expect(onUse).toHaveBeenCalledWith(requests[1]);
  });
});
