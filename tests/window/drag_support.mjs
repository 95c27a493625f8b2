// Dragging a file from another X client onto the Orvane window, as a user drags it from a
// file manager: the drag source helper shows a small window offering the file, and the
// pointer presses inside it, moves over the Orvane window in steps and lets go.
import path from 'node:path';
import { buildDir, dragPointer, startHelperClient, waitUntil } from './harness.mjs';

const helper = path.join(buildDir, 'tests', 'window', 'orvane_drag_source');

/**
 * Drags `file` onto the window at about (700, 420) of the screen. Resolves with what the
 * drag source said ("ready", then "sent" once the drop target took the data) when the
 * button has been released; the drop itself reaches the page shortly after.
 */
export async function dragFileOntoWindow(display, file) {
  const source = startHelperClient(display, helper, [1600, 100, file]);
  try {
    await source.ready();
    await dragPointer(display, [[1700, 200], [1690, 205], [1670, 215], [1600, 240], [1400, 300], [1100, 350], [800, 400], [700, 420], [702, 421]]);
    // "sent" may never come (a drop the window refuses): the caller judges what was said.
    await waitUntil(() => source.said.text.includes('sent'), 'the drag source to hand its data over', { timeout: 2500, interval: 50 }).catch(() => {});
    return source.said.text;
  } finally {
    source.stop();
  }
}
