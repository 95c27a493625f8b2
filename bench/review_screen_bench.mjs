// Review-screen benchmark (not a test): Orvane under Xvfb with a project of three versions
// of 40 passages each. Each run goes back to the projects screen, clicks the project's
// card, and times, inside the page, from the click to the first frame painted after the
// review screen holds all three versions (the newest expanded, as opening leaves it): to
// the DOM in place, laid out, and painted. The project's load_project round trip alone is
// timed after each run; the screen change is the click less that round trip (medians).
// Target: the review screen rendered under 100 ms after the screen change.
//
//   node bench/review_screen_bench.mjs [runs]      (after scripts/test or a build in build/)

import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { makeHome, removeHome, startDisplay, startOrvane } from '../tests/window/harness.mjs';
import { openThroughDrawer, passage, version, writeProject } from '../tests/window/review_support.mjs';

const runs = Number(process.argv[2] ?? 20);
const VERSIONS = 3;
const PASSAGES = 40;

const display = await startDisplay();
const home = makeHome('orvane-review-bench-');
const recording = path.join(home, 'recording.mp4');
spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25:duration=8', '-f', 'lavfi', '-i', 'sine=duration=8', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', recording]);
const plans = Array.from({ length: VERSIONS }, (_, v) =>
  version(`v-${VERSIONS - v}`, `Version ${VERSIONS - v}`, Array.from({ length: PASSAGES }, (_, p) => passage(`c-${v}-${p}`, 3 * p + 1 + v))),
);
const folder = path.join(home, 'Bench project');
const projectFile = writeProject(folder, { recording, plans, cueCount: 3 * PASSAGES + VERSIONS });
const dialogScript = path.join(home, 'dialogs.jsonl');
writeFileSync(dialogScript, '');

const app = await startOrvane({ display, home, env: { ORVANE_DIALOG_SCRIPT: dialogScript } });
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
try {
  await openThroughDrawer(app, dialogScript, projectFile);
  const screenChange = [];
  const roundTrip = [];
  for (let run = 0; run < runs; run++) {
    await app.click('button[aria-label="Go to project overview"]');
    await app.waitFor('return document.querySelector(\'[data-testid="recent-project"]\') !== null');
    const timing = await app.executeAsync(
      `const [folder, versions, passages, done] = arguments;
       const shown = () => document.querySelectorAll('[data-version-id]').length === versions &&
         document.querySelectorAll('[data-version-id] [data-passage-id]').length === passages;
       const clicked = performance.now();
       const observer = new MutationObserver(() => {
         if (!shown()) return;
         observer.disconnect();
         const rendered = performance.now();
         document.body.getBoundingClientRect();
         const laidOut = performance.now();
         requestAnimationFrame(() => setTimeout(() => {
           const painted = performance.now();
           const started = performance.now();
           window.__ORVANE_SHELL__.invoke('load_project', { path: folder }).then(() =>
             done({ rendered: rendered - clicked, laidOut: laidOut - clicked, painted: painted - clicked, load: performance.now() - started }));
         }));
       });
       observer.observe(document.body, { childList: true, subtree: true });
       document.querySelector('[data-testid="recent-project"]').click();`,
      [folder, VERSIONS, PASSAGES],
    );
    screenChange.push(timing);
    roundTrip.push(timing.load);
  }
  const pick = (key) => screenChange.map((timing) => timing[key]);
  const format = (values) => values.map((value) => value.toFixed(1)).join(' ');
  console.log(`review screen, ${VERSIONS} versions × ${PASSAGES} passages, ${runs} runs (ms)`);
  console.log(`  click to rendered:       median ${median(pick('rendered')).toFixed(1)}  [${format(pick('rendered'))}]`);
  console.log(`  click to laid out:       median ${median(pick('laidOut')).toFixed(1)}  [${format(pick('laidOut'))}]`);
  console.log(`  click to painted:        median ${median(pick('painted')).toFixed(1)}  [${format(pick('painted'))}]`);
  console.log(`  load_project round trip: median ${median(roundTrip).toFixed(1)}  [${format(roundTrip)}]`);
  const change = median(pick('laidOut')) - median(roundTrip);
  console.log(`  screen change to laid out (the medians' difference): ${change.toFixed(1)} (target < 100)`);
} finally {
  await app.close();
  await display.stop();
  removeHome(home);
}
