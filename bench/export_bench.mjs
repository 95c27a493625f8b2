// Export benchmark (not a test): in the real window, a video export of 24 passages of 2 to
// 8 s taken out of recording order from a 1280×720 recording, timed from the press of
// "Export" to the finished file, against one plain encode of the same length with the
// encoder settings the render uses. Prints both times and their ratio (target ≤ 1.3).
//
//   node bench/export_bench.mjs      (after scripts/test or a build in build/)
//
// The generated recording is kept in <build>/bench-media between runs.

import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { buildDir, makeHome, startDisplay, startOrvane } from '../tests/window/harness.mjs';
import { cut, exportFinished, openExportDialog, openFromProjectsScreen, writeStoredProject } from '../tests/window/export_support.mjs';

const SOURCE_SECONDS = 240;
const PASSAGES = 24;
const FPS = 25;

function ffmpeg(args) {
  const run = spawnSync('ffmpeg', ['-v', 'error', '-nostdin', '-y', ...args], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`ffmpeg failed: ${run.stderr}`);
}

const media = path.join(buildDir, 'bench-media');
mkdirSync(media, { recursive: true });
const recording = path.join(media, `export-source-720p${FPS}-${SOURCE_SECONDS}s.mp4`);
if (!existsSync(recording)) {
  console.log('generating the recording…');
  // prettier-ignore
  ffmpeg(['-f', 'lavfi', '-i', `testsrc2=size=1280x720:rate=${FPS}:duration=${SOURCE_SECONDS}`,
    '-f', 'lavfi', '-i', `sine=frequency=220:sample_rate=48000:duration=${SOURCE_SECONDS}`,
    '-c:v', 'libx264', '-preset', 'veryfast', '-pix_fmt', 'yuv420p', '-g', '50', '-c:a', 'aac', '-shortest', `file:${recording}`]);
}

// One passage of 2 to 8 s (whole frames) in each 10-s slot of the recording, each passage
// one cue; the story plays them in a fixed shuffled order.
let seed = 19;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const cues = [];
for (let i = 0; i < PASSAGES; i++) {
  const start = i * 10 + 1;
  const length = Math.round((2 + 6 * random()) * FPS) / FPS;
  cues.push([start, start + length, `Passage ${i + 1} says its own words here.`]);
}
const order = cues.map((_, i) => i);
for (let i = order.length - 1; i > 0; i--) {
  const j = Math.floor(random() * (i + 1));
  [order[i], order[j]] = [order[j], order[i]];
}
const cuts = order.map((i) => cut(`p${i + 1}`, i + 1, i + 1, cues[i][2]));
const storySeconds = order.reduce((sum, i) => sum + (cues[i][1] - cues[i][0]), 0);

// CPU seconds used so far by the application's own processes (the window and the web
// processes, found by their home), the converter and prober excluded.
const TICKS = 100;
function applicationCpuSeconds(home) {
  let ticks = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0').includes(`HOME=${home}`)) continue;
      const stat = readFileSync(`/proc/${entry}/stat`, 'latin1');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      if (name === 'ffmpeg' || name === 'ffprobe' || name.startsWith('WebKitWebDriver')) continue;
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // The process ended while we looked.
    }
  }
  return ticks / TICKS;
}

const display = await startDisplay();
const home = makeHome('orvane-export-bench-');
const projectFolder = path.join(home, '.local/share/com.velquist/Projects/Bench');
writeStoredProject(projectFolder, {
  name: 'Bench',
  recording,
  media: { durationSeconds: SOURCE_SECONDS, width: 1280, height: 720, fps: FPS, audioChannels: 1 },
  cues,
  cuts,
  cutPaddingSeconds: 0,
});

let exportSeconds;
let renderSeconds;
let exportCpu;
let renderCpu;
const app = await startOrvane({ display, home });
try {
  await openFromProjectsScreen(app, 'Bench', projectFolder);
  await app.call('POST', '/timeouts', { script: 600000 });
  await openExportDialog(app);
  // The button is looked up inside the timed stretch: a few milliseconds.
  const cpuBefore = applicationCpuSeconds(home);
  const pressed = process.hrtime.bigint();
  await app.clickButton('.modal.export', 'Export');
  const toast = await exportFinished(app);
  exportSeconds = Number(process.hrtime.bigint() - pressed) / 1e9;
  exportCpu = applicationCpuSeconds(home) - cpuBefore;
  if (toast !== 'Export ready.') throw new Error(`the export failed: ${toast}`);
  const written = readdirSync(path.join(projectFolder, 'exports')).filter((name) => name.endsWith('.mp4'));
  if (written.length !== 1) throw new Error(`expected one video, found ${written.join(', ')}`);

  // The same render asked of the native side directly: what the export adds around it.
  const ranges = cuts.map((_, position) => {
    const [start, end] = cues[order[position]];
    return { start, end, startFrame: Math.round(start * FPS), endFrame: Math.round(end * FPS) };
  });
  const cpuBeforeDirect = applicationCpuSeconds(home);
  const direct = process.hrtime.bigint();
  const rendered = await app.invoke('render_video', {
    sourcePath: recording,
    ranges,
    outputPath: path.join(home, 'direct.mp4'),
    fps: FPS,
  });
  renderSeconds = Number(process.hrtime.bigint() - direct) / 1e9;
  renderCpu = applicationCpuSeconds(home) - cpuBeforeDirect;
  if (!rendered.ok) throw new Error(`the direct render failed: ${rendered.error}`);
} finally {
  await app.close();
  await display.stop();
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

// The floor: one encode of a story-long stretch of the recording, with the render's settings.
const plain = path.join(media, 'export-plain.mp4');
const started = process.hrtime.bigint();
// prettier-ignore
ffmpeg(['-nostats', '-t', storySeconds.toFixed(6), '-i', `file:${recording}`, '-map', '0:v:0', '-map', '0:a:0',
  '-c:v', 'libx264', '-preset', 'veryfast', '-pix_fmt', 'yuv420p', '-b:v', '20M', '-c:a', 'aac', '-b:a', '192k',
  '-movflags', '+faststart', '-r', `${FPS}.000000000`, `file:${plain}`]);
const plainSeconds = Number(process.hrtime.bigint() - started) / 1e9;
rmSync(plain, { force: true });

console.log(`story: ${PASSAGES} passages, ${storySeconds.toFixed(2)} s, from a 1280×720 ${SOURCE_SECONDS}-s recording`);
console.log(
  `export, from the press of Export to the finished file: ${exportSeconds.toFixed(2)} s ` +
    `(window and web processes: ${exportCpu.toFixed(2)} CPU s)`,
);
console.log(
  `the same render_video command called directly: ${renderSeconds.toFixed(2)} s ` +
    `(window and web processes: ${renderCpu.toFixed(2)} CPU s)`,
);
console.log(`plain encode of the same length: ${plainSeconds.toFixed(2)} s`);
console.log(`export / plain encode: ${(exportSeconds / plainSeconds).toFixed(2)}× (target ≤ 1.3×); render alone / plain encode: ${(renderSeconds / plainSeconds).toFixed(2)}×`);
