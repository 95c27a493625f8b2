// Cold-start benchmark (not a test): starts Orvane under Xvfb several times with a fresh
// home and prints, for each run, the time from exec to the first command the dispatcher
// answered, and the proportional set size (PSS) of the UI, web and network processes
// together once the page has answered.
//
//   node bench/startup_bench.mjs [runs]      (after scripts/test or a build in build/)

import { readFileSync, readdirSync, existsSync, rmSync } from 'node:fs';
import path from 'node:path';
import { launchPlain, makeHome, startDisplay } from '../tests/window/harness.mjs';

const runs = Number(process.argv[2] ?? 5);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function pss(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(/^Pss:\s+(\d+) kB/m.exec(text)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

// The UI process and every process it started (WebKit's web and network processes).
function family(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // The process ended while we looked.
    }
  }
  const found = [root];
  for (let i = 0; i < found.length; i++) found.push(...(children.get(found[i]) ?? []));
  return found;
}

const display = await startDisplay();
const results = [];
for (let run = 0; run < runs; run++) {
  const home = makeHome('orvane-bench-');
  const probe = path.join(home, 'first-answer');
  const started = process.hrtime.bigint();
  const app = launchPlain({ display, home, env: { ORVANE_STARTUP_PROBE: probe } });
  while (!existsSync(probe)) {
    if (app.child.exitCode !== null) throw new Error(`Orvane ended early:\n${app.output()}`);
    await sleep(5);
  }
  await sleep(20);
  const answered = BigInt(readFileSync(probe, 'utf8').trim());
  const milliseconds = Number(answered - started) / 1e6;
  await sleep(1500); // let the page settle before measuring memory
  const processes = family(app.child.pid);
  const kilobytes = processes.reduce((sum, pid) => sum + pss(pid), 0);
  results.push({ milliseconds, megabytes: kilobytes / 1024, processes: processes.length });
  console.log(
    `run ${run + 1}: first answered command after ${milliseconds.toFixed(0)} ms; ` +
      `PSS ${(kilobytes / 1024).toFixed(0)} MB over ${processes.length} processes`,
  );
  await app.stop();
  rmSync(home, { recursive: true, force: true });
}
await display.stop();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log(
  `median: ${median(results.map((r) => r.milliseconds)).toFixed(0)} ms to the first answered command ` +
    `(target < 600 ms), ${median(results.map((r) => r.megabytes)).toFixed(0)} MB PSS (target < 320 MB)`,
);
