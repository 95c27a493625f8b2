// The application as a user runs it from a terminal, for the tests of how it ends: behind a
// wrapper that records its exit status and when it came, in a process group of its own, with
// the endings a user or a desktop brings about (the window closed, a signal, the display
// gone). Also a small disk that can be filled to its last byte.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statfsSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { buildDir, orvaneBinary, processesStartedBy, sleep, startOrvane, waitUntil, withApplicationOutput } from './harness.mjs';

/** The application's own process among those that run in `home` (never another suite's). */
export function applicationIn(home) {
  const pid = readdirSync('/proc').find((entry) => {
    try {
      return /^\d+$/.test(entry) && readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0] === orvaneBinary &&
        readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(`HOME=${home}`);
    } catch {
      return false;
    }
  });
  assert.ok(pid, 'the application process was not found');
  return Number(pid);
}

/**
 * The application in `home` on `display` behind a wrapper that records its exit and when it
 * came, so that a window closed by the window manager can be waited for before the next
 * start in the same home. The wrapper and its record are kept in `records` (the home unless
 * that disk is to be full). It runs in a process group of its own, as a program started from
 * a terminal does, so that a signal to its group (Ctrl+C) reaches it and its page's process
 * but not this test.
 */
export async function startRecorded({ display, home, env = {}, records = home }) {
  const wrapper = path.join(records, 'orvane-recorded');
  const statusFile = path.join(records, 'exit-status');
  if (existsSync(statusFile)) writeFileSync(statusFile, '');
  writeFileSync(wrapper, `#!/bin/sh\nrm -f "${statusFile}"\nsetsid -w "${orvaneBinary}" "$@"\necho $? $(date +%s%3N) >"${statusFile}"\n`);
  chmodSync(wrapper, 0o755);
  const app = await startOrvane({ display, home, binary: wrapper, env });
  const ended = () => existsSync(statusFile) && readFileSync(statusFile, 'utf8').trim() !== '';
  /** Waits for the process to end; answers how long it took since `since` (Date.now) by the wrapper's clock. */
  const waitForTheEnd = async (since) => {
    await waitUntil(ended, 'the application to end', { interval: 20 });
    const endedAt = Number(readFileSync(statusFile, 'utf8').trim().split(' ')[1]);
    await app.close();
    return endedAt - since;
  };
  /** Asks the window to close as a window manager does, without waiting for the process. */
  const askToClose = () => {
    const closed = spawnSync(path.join(buildDir, 'tests', 'window', 'orvane_close_window'), ['Orvane'], {
      env: { ...process.env, ...display.environment },
      encoding: 'utf8',
    });
    assert.equal(closed.status, 0, closed.stderr);
  };
  return {
    app,
    askToClose,
    waitForTheEnd,
    ended,
    /**
     * Ends the application with `signal` to it alone, as `kill` does, and, when `then` names
     * another, that one `after` ms later (0: at once, as a session that stops sends SIGHUP
     * right after SIGTERM); waits for it.
     */
    async signal(signal = 'SIGTERM', { then, after = 0 } = {}) {
      const pid = applicationIn(home);
      const since = Date.now();
      process.kill(pid, signal);
      if (then) {
        // The premise: the second signal comes this long after the first, whatever the first began.
        if (after > 0) await sleep(after);
        try {
          process.kill(pid, then);
        } catch (error) {
          // The first had ended the application already: the second reaches nobody, as it would then.
          if (error.code !== 'ESRCH') throw error;
        }
      }
      return waitForTheEnd(since);
    },
    /** `signal` to the application's whole process group: SIGINT as Ctrl+C in its terminal, SIGHUP as the terminal closing. */
    async signalGroup(signal) {
      const pid = applicationIn(home);
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const group = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]);
      assert.equal(group, pid, 'the application does not lead a process group of its own');
      const since = Date.now();
      process.kill(-group, signal);
      return waitForTheEnd(since);
    },
    /** Ends the X server the application shows its window on (its own, `display`), as a logout that takes it down first does. */
    async endXServer() {
      const since = Date.now();
      await display.endXServer();
      return waitForTheEnd(since);
    },
    /** SIGTERM to the application and its page's process at once, as a logout does. */
    async logOut() {
      const pid = applicationIn(home);
      const pages = processesStartedBy(pid).filter(({ name }) => name.startsWith('WebKitWebProces'));
      assert.ok(pages.length > 0, 'the page’s process was not found');
      const since = Date.now();
      for (const { pid: each } of [{ pid }, ...pages]) process.kill(each, 'SIGTERM');
      return waitForTheEnd(since);
    },
    /** Closes the window as a window manager does and waits for the process to end. */
    async closeWindow() {
      const since = Date.now();
      askToClose();
      return waitForTheEnd(since);
    },
  };
}

/** Runs `work` with the application started as `startRecorded` starts it; a failure carries its output. */
export async function inRecordedApp(start, work) {
  const session = await startRecorded(start);
  try {
    await work(session);
  } catch (error) {
    withApplicationOutput(error, session.app.output());
    await session.app.close();
    throw error;
  }
}

/** Types `text` into the field `selector` as keys do (after clearing it, with `clear`). */
export async function typeInto(app, selector, text, { clear = false } = {}) {
  const element = await app.find(selector);
  if (clear) await app.call('POST', `/element/${element}/clear`, {});
  await app.call('POST', `/element/${element}/value`, { text });
}

/** A tmpfs of `size` at `folder`, which `fill` fills to its last byte and `free` frees again. */
export function smallDisk(folder, size = '1m') {
  mkdirSync(folder, { recursive: true });
  const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', `size=${size}`, 'tmpfs', folder], { encoding: 'utf8' });
  assert.equal(mounted.status, 0, `a small disk could not be mounted (the test runs as root): ${mounted.stderr}`);
  const filler = path.join(folder, 'filler');
  return {
    fill() {
      // dd stops with an error once the disk is full, which is what it is for here.
      spawnSync('dd', ['if=/dev/zero', `of=${filler}`, 'bs=4096'], { encoding: 'utf8' });
      assert.equal(statfsSync(folder).bavail, 0, 'the small disk is not full');
    },
    free: () => rmSync(filler, { force: true }),
    unmount: () => spawnSync('umount', [folder]),
  };
}
