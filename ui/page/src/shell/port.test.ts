import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ShellEvent, ShellObject } from './bridge';
import { listenToDrops } from './drops';
import { createFakeShell } from './fakeShell';
import { createNoShell } from './noShell';
import { errorText } from './port';
import { createRealShell, installDropGuards } from './realShell';

// A shell object that records what the port sends and answers from a table.
function recordingObject(answers: Record<string, unknown> = {}) {
  const sent: { command: string; args: unknown }[] = [];
  const callbacks = new Map<string, (event: ShellEvent<unknown>) => void>();
  const object: ShellObject = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      sent.push({ command, args });
      if (command in answers) return answers[command];
      throw `Command ${command} not found`;
    }),
    listen: vi.fn(async (event: string, callback: (event: ShellEvent<unknown>) => void) => {
      callbacks.set(event, callback);
      return () => callbacks.delete(event);
    }),
    localFileAddress: (path: string) => `http://127.0.0.1:5/t${path}`,
  };
  const deliver = (event: string, payload: unknown) => callbacks.get(event)?.({ event, payload });
  return { object, sent, deliver, callbacks };
}

describe('the real shell port', () => {
  it.each([
    ['open dialog for one file', (port: ReturnType<typeof createRealShell>) =>
      port.openDialog({ filters: [{ name: 'Video', extensions: ['mp4', 'mov'] }] }),
      'plugin:dialog|open', { directory: false, filters: [{ name: 'Video', extensions: ['mp4', 'mov'] }], title: null }, '/v/a.mp4', '/v/a.mp4'],
    ['open dialog for a folder', (port: ReturnType<typeof createRealShell>) => port.openDialog({ directory: true, title: 'Pick' }),
      'plugin:dialog|open', { directory: true, filters: [], title: 'Pick' }, null, null],
    ['save dialog', (port: ReturnType<typeof createRealShell>) => port.saveDialog({ defaultPath: 'story.srt' }),
      'plugin:dialog|save', { defaultPath: 'story.srt', filters: [], title: null }, '/x/story.srt', '/x/story.srt'],
    ['read a text file', (port: ReturnType<typeof createRealShell>) => port.readTextFile('/x/a.srt'),
      'plugin:fs|read_text_file', { path: '/x/a.srt' }, '1\n', '1\n'],
    ['write a text file', (port: ReturnType<typeof createRealShell>) => port.writeTextFile('/x/a.srt', 'text'),
      'plugin:fs|write_text_file', { path: '/x/a.srt', text: 'text' }, null, undefined],
    ['exit', (port: ReturnType<typeof createRealShell>) => port.exit(3), 'plugin:process|exit', { code: 3 }, null, undefined],
    ['relaunch', (port: ReturnType<typeof createRealShell>) => port.relaunch(), 'plugin:process|restart', {}, null, undefined],
    ['an own command by its plain name', (port: ReturnType<typeof createRealShell>) => port.invoke('system_info', { a: 1 }),
      'system_info', { a: 1 }, { chip: 'x' }, { chip: 'x' }],
  ])('%s sends its shell command and gives the answer', async (_name, call, command, args, answer, expected) => {
    const { object, sent } = recordingObject({ [command]: answer });
    const port = createRealShell(object);
    await expect(call(port)).resolves.toEqual(expected);
    expect(sent).toEqual([{ command, args }]);
  });

  it('rejects with the native error text as it comes', async () => {
    const { object } = recordingObject();
    const port = createRealShell(object);
    const failure = await port.readTextFile('/etc/passwd').catch((error: unknown) => error);
    expect(failure).toBe('Command plugin:fs|read_text_file not found');
    expect(errorText(failure)).toBe('Command plugin:fs|read_text_file not found');
  });

  it('refuses answers of the wrong shape instead of passing them on', async () => {
    const { object } = recordingObject({ 'plugin:dialog|open': { path: '/x' }, 'plugin:fs|read_text_file': 7 });
    const port = createRealShell(object);
    await expect(port.openDialog({})).rejects.toBe('The shell gave an unexpected answer.');
    await expect(port.readTextFile('/x')).rejects.toBe('The shell gave an unexpected answer.');
  });

  it('hands listeners the payload and drops handlers the paths of well-formed drop events only', async () => {
    const { object, deliver } = recordingObject();
    const port = createRealShell(object);
    const payloads: unknown[] = [];
    const drops: string[][] = [];
    const unlisten = await port.listen('transcription-progress', (payload) => payloads.push(payload));
    await listenToDrops(port, (paths) => drops.push(paths));
    deliver('transcription-progress', { percent: 5 });
    deliver('shell://drop', { type: 'drop', paths: ['/a/b.mov', '/c d.srt'] });
    deliver('shell://drop', { type: 'drop', paths: [] });
    deliver('shell://drop', { type: 'hover', paths: ['/a'] });
    deliver('shell://drop', 'not an object');
    expect(payloads).toEqual([{ percent: 5 }]);
    expect(drops).toEqual([['/a/b.mov', '/c d.srt']]);
    unlisten();
    deliver('transcription-progress', { percent: 6 });
    expect(payloads).toHaveLength(1);
  });

  it('builds local-file addresses synchronously through the shell object', () => {
    const { object } = recordingObject();
    expect(createRealShell(object).localFileAddress('/m/a.wav')).toBe('http://127.0.0.1:5/t/m/a.wav');
    expect(createRealShell({ ...object, localFileAddress: undefined }).localFileAddress('/m/a.wav')).toBe('');
  });
});

describe('the port outside the shell', () => {
  it('rejects every call at once and registers nothing', async () => {
    const port = createNoShell();
    expect(port.insideShell).toBe(false);
    const text = 'Open the installed Orvane desktop app to use this.';
    await expect(port.invoke('system_info')).rejects.toBe(text);
    await expect(port.openDialog({})).rejects.toBe(text);
    await expect(port.saveDialog({})).rejects.toBe(text);
    await expect(port.readTextFile('/a')).rejects.toBe(text);
    await expect(port.writeTextFile('/a', 'x')).rejects.toBe(text);
    await expect(port.exit()).rejects.toBe(text);
    await expect(port.relaunch()).rejects.toBe(text);
    const handler = vi.fn();
    const unlisten = await port.listen('premiere-open', handler);
    unlisten();
    expect(handler).not.toHaveBeenCalled();
    expect(port.localFileAddress('/a.wav')).toBe('');
  });
});

describe('the fake shell', () => {
  it('answers from its script, logs every call and fails as told', async () => {
    const shell = createFakeShell({ system_info: { chip: 'test' }, inspect_media: (args: Record<string, unknown>) => ({ seen: args.path }) });
    await expect(shell.invoke('system_info')).resolves.toEqual({ chip: 'test' });
    await expect(shell.invoke('inspect_media', { path: '/a.mov' })).resolves.toEqual({ seen: '/a.mov' });
    shell.fail('save_project', 'Disk full (os error 28)');
    await expect(shell.invoke('save_project', {})).rejects.toBe('Disk full (os error 28)');
    await expect(shell.invoke('unknown_thing')).rejects.toBe('Command unknown_thing not found');
    shell.answerDialog('open', '/picked.srt');
    shell.answer('plugin:fs|read_text_file', 'text');
    await expect(shell.openDialog({})).resolves.toBe('/picked.srt');
    await expect(shell.readTextFile('/picked.srt')).resolves.toBe('text');
    expect(shell.calls.map((call) => call.command)).toEqual([
      'system_info', 'inspect_media', 'save_project', 'unknown_thing', 'plugin:dialog|open', 'plugin:fs|read_text_file',
    ]);
    expect(shell.callsOf('plugin:fs|read_text_file')[0]?.args).toEqual({ path: '/picked.srt' });
  });

  it('emits events and drops to current listeners only', async () => {
    const shell = createFakeShell();
    const seen: unknown[] = [];
    const unlisten = await shell.listen('premiere-open', (payload) => seen.push(payload));
    const dropped: string[][] = [];
    await listenToDrops(shell, (paths) => dropped.push(paths));
    expect(shell.listenerCount('premiere-open')).toBe(1);
    shell.emit('premiere-open', 'JOB00001');
    shell.drop(['/clip.fcpxml']);
    unlisten();
    shell.emit('premiere-open', 'JOB00002');
    expect(seen).toEqual(['JOB00001']);
    expect(dropped).toEqual([['/clip.fcpxml']]);
    expect(shell.listenerCount('premiere-open')).toBe(0);
    expect(shell.localFileAddress('/a b/#1.wav')).toBe('http://127.0.0.1:9/fake-token/a%20b/%231.wav');
  });
});

describe('page start', () => {
  afterEach(() => {
    delete (window as { __ORVANE_SHELL__?: ShellObject }).__ORVANE_SHELL__;
    vi.resetModules();
  });

  it('reads whether it is inside the shell once, when the script loads', async () => {
    const { object, sent } = recordingObject({ system_info: {} });
    Object.defineProperty(window, '__ORVANE_SHELL__', { value: object, configurable: true });
    vi.resetModules();
    const shellModule = await import('./index');
    delete (window as { __ORVANE_SHELL__?: ShellObject }).__ORVANE_SHELL__;
    expect(shellModule.isInsideShell()).toBe(true);
    await shellModule.createShellPort().invoke('system_info');
    expect(sent).toHaveLength(1);
  });

  it('outside the shell the page gets the refusing port', async () => {
    vi.resetModules();
    const shellModule = await import('./index');
    expect(shellModule.isInsideShell()).toBe(false);
    expect(shellModule.createShellPort().insideShell).toBe(false);
  });
});

describe('drop guards', () => {
  it('keep the browser from opening dragged files in place of the page', () => {
    const target = new EventTarget();
    installDropGuards(target);
    for (const type of ['dragenter', 'dragover', 'drop']) {
      const event = new Event(type, { cancelable: true });
      target.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(true);
    }
  });
});
