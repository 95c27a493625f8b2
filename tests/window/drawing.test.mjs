// Where the machine's GL draws in software (LIBGL_ALWAYS_SOFTWARE makes any machine such a
// one), Orvane draws without it: neither its own process nor its page's process runs the
// software renderer's threads or the compositor's, and the window shows what the page draws.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { processesStartedBy, startDisplay, startOrvane, waitUntil } from './harness.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

const threadNames = (pid) =>
  readdirSync(`/proc/${pid}/task`).map((task) => readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim());

// GL's software renderer runs "llvmpipe-N" threads; accelerated compositing runs Skia's GPU
// workers and the threaded compositor (names cut to their last 15 characters).
const drawingThreads = (names) => names.filter((name) => /^llvmpipe|SkiaGPU|Compositor/.test(name));

// The display's pixels in a rectangle, as RGB bytes.
function grab({ x, y, width, height }) {
  const run = spawnSync(
    'ffmpeg',
    ['-loglevel', 'error', '-f', 'x11grab', '-video_size', `${width}x${height}`, '-i', `${display.environment.DISPLAY}+${x},${y}`,
      '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', 'pipe:1'],
    { stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 64 * 1024 * 1024 },
  );
  assert.equal(run.status, 0, run.stderr.toString());
  return { pixels: run.stdout, width, height };
}

const channels = (css) => css.match(/\d+/g).slice(0, 3).map(Number);
const near = (pixels, at, colour, tolerance) => colour.every((value, i) => Math.abs(pixels[at + i] - value) <= tolerance);

// The colour most of a picture's pixels have.
function mostCommonColour({ pixels }) {
  const counts = new Map();
  for (let i = 0; i < pixels.length; i += 3) {
    const key = (pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2];
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const [key] = [...counts].sort((a, b) => b[1] - a[1])[0];
  return [key >> 16, (key >> 8) & 255, key & 255];
}

// How many pixels inside `rect` (in the picture's own coordinates) are near `colour`.
function pixelsNear(picture, rect, colour) {
  let count = 0;
  for (let row = Math.floor(rect.top); row < Math.ceil(rect.bottom); row++) {
    for (let column = Math.floor(rect.left); column < Math.ceil(rect.right); column++) {
      if (near(picture.pixels, (row * picture.width + column) * 3, colour, 24)) count++;
    }
  }
  return count;
}

test('drawing in software, the window and its page run no GL threads and the window shows the page', async () => {
  const app = await startOrvane({ display, env: { LIBGL_ALWAYS_SOFTWARE: '1' } });
  try {
    await app.waitFor(`return [...document.querySelectorAll('h1, h2')].some((h) => h.textContent === 'Your projects')`);
    const processes = processesStartedBy().filter((child) => child.name === 'orvane' || child.name === 'WebKitWebProces');
    assert.deepEqual(processes.map((child) => child.name).sort(), ['WebKitWebProces', 'orvane']);
    for (const { pid, name } of processes) {
      assert.deepEqual(drawingThreads(threadNames(pid)), [], `${name} runs GL or compositor threads`);
    }

    // The window shows the page: mostly its background, and its heading's letters in the
    // heading's colour. A window that draws nothing shows the toolkit's own background.
    const page = await app.execute(`
      const heading = [...document.querySelectorAll('h1')].find((h) => h.textContent === 'Your projects');
      const box = heading.getBoundingClientRect();
      return {
        background: getComputedStyle(document.body).backgroundColor,
        heading: { left: box.left, top: box.top, right: box.right, bottom: box.bottom },
        ink: getComputedStyle(heading).color,
      };`);
    const shown = await app.windowRect();
    const shows = () => {
      const picture = grab(shown);
      return (
        mostCommonColour(picture).every((value, i) => Math.abs(value - channels(page.background)[i]) <= 2) &&
        pixelsNear(picture, page.heading, channels(page.ink)) > 200
      );
    };
    await waitUntil(shows, `the window to show the page (background ${page.background}, heading in ${page.ink})`, {
      timeout: 10000,
      interval: 250,
    });
  } finally {
    await app.close();
    app.removeHome();
  }
});
