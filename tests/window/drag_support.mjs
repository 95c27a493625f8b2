// Dragging a file from another X client onto the Orvane window, as a user drags it from a
// file manager: the drag source helper shows a small window offering the file, and the
// pointer presses inside it, moves over the Orvane window in steps and lets go.
import { spawn, spawnSync } from 'node:child_process';
import path from 'node:path';
import { buildDir } from './harness.mjs';

const helper = path.join(buildDir, 'tests', 'window', 'orvane_drag_source');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function xdotool(display, ...args) {
  const run = spawnSync('xdotool', args, { env: { ...process.env, ...display.environment }, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`xdotool ${args.join(' ')} failed: ${run.stderr}`);
}

/**
 * Drags `file` onto the window at about (700, 420) of the screen. Resolves with what the
 * drag source said ("ready", then "sent" once the drop target took the data) when the
 * button has been released; the drop itself reaches the page shortly after.
 */
export async function dragFileOntoWindow(display, file) {
  const source = spawn(helper, ['1600', '100', file], {
    env: { ...process.env, ...display.environment },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let said = '';
  source.stdout.on('data', (chunk) => (said += chunk));
  try {
    for (let i = 0; !said.includes('ready'); i++) {
      if (i >= 100) throw new Error('the drag source did not show its window');
      await sleep(50);
    }
    await sleep(200);
    xdotool(display, 'mousemove', '1700', '200');
    xdotool(display, 'mousedown', '1');
    for (const [x, y] of [[1690, 205], [1670, 215], [1600, 240], [1400, 300], [1100, 350], [800, 400], [700, 420], [702, 421]]) {
      xdotool(display, 'mousemove', String(x), String(y));
      await sleep(80);
    }
    xdotool(display, 'mouseup', '1');
    for (let i = 0; !said.includes('sent') && i < 50; i++) await sleep(50);
    return said;
  } finally {
    source.kill();
  }
}
