// Dragging a file from another X client onto the Orvane window, as a user drags it from a
// file manager: the drag source helper shows a small window offering the file, and the
// pointer presses inside it, moves over the Orvane window in steps and lets go.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { buildDir, dragPointer, sleep } from './harness.mjs';

const helper = path.join(buildDir, 'tests', 'window', 'orvane_drag_source');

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
    await dragPointer(display, [[1700, 200], [1690, 205], [1670, 215], [1600, 240], [1400, 300], [1100, 350], [800, 400], [700, 420], [702, 421]]);
    for (let i = 0; !said.includes('sent') && i < 50; i++) await sleep(50);
    return said;
  } finally {
    source.kill();
  }
}
