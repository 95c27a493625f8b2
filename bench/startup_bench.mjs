// Cold-start benchmark (not a test): starts Orvane and the floor program (a GTK application
// with one bare web view, bench/startup_floor.cpp) alternately under one Xvfb display, each
// with a fresh home, and prints, for each run, the time from exec to the first answer (for
// Orvane the first command the dispatcher answered; for the floor its page's one message)
// and the proportional set size (PSS) of the program and every process it started (WebKit's
// web and network processes) once the page has answered; then both medians and the ratios
// of Orvane to the floor. A third program, the React floor, is the floor showing a page that
// loads React and renders one element before its message (ui/page/bench/reactFloor.tsx):
// Orvane's ratio to it is what its own page and native side add beyond React's cost.
// Orvane draws without accelerated compositing where the machine's GL is a software
// renderer; the floor runs twice, in WebKit's default configuration and drawing as Orvane
// does on this machine (the same chooser), so both ratios come from one run.
//
//   node bench/startup_bench.mjs [runs]      (default 7; after a build in build/ and
//   cmake --build build --target bench_startup_floor)

import { execFileSync } from 'node:child_process';
import { readFileSync, existsSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { buildDir, launchPlain, makeHome, processesStartedBy, removeHome, startDisplay } from '../tests/window/harness.mjs';

const runs = Number(process.argv[2] ?? 7);
const floorBinary = path.join(buildDir, 'bench', 'bench_startup_floor');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const pageFolder = path.join(import.meta.dirname, '..', 'ui', 'page');

if (!existsSync(floorBinary)) {
  throw new Error(`${floorBinary} is missing: cmake --build ${buildDir} --target bench_startup_floor`);
}

function pss(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(/^Pss:\s+(\d+) kB/m.exec(text)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

// The program's process and every process it started (WebKit's web and network processes).
const family = (root) => [root, ...processesStartedBy(root).map((child) => child.pid)];

const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

// The React floor's page: React's production script built as one classic script, inlined.
function reactFloorPage() {
  const out = path.join(buildDir, 'bench', 'react-floor');
  execFileSync('npx', ['vite', 'build', '-c', 'bench/reactFloor.config.ts'], {
    cwd: pageFolder,
    env: { ...process.env, REACT_FLOOR_OUT: out },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const script = readFileSync(path.join(out, 'react-floor.js'), 'utf8').replaceAll('</script', '<\\/script');
  const page = path.join(out, 'index.html');
  writeFileSync(
    page,
    '<!doctype html><html lang="en"><head><meta charset="UTF-8"><title>Floor</title></head>' +
      `<body><div id="root"></div><script>${script}</script></body></html>`,
  );
  return page;
}

async function measure(display, binary, env = {}) {
  const home = makeHome('orvane-bench-');
  const probe = path.join(home, 'first-answer');
  const started = process.hrtime.bigint();
  const app = launchPlain({ display, home, binary, env: { ...env, ORVANE_STARTUP_PROBE: probe } });
  while (!existsSync(probe)) {
    if (app.child.exitCode !== null) throw new Error(`${path.basename(binary)} ended early:\n${app.output()}`);
    await sleep(5);
  }
  await sleep(20); // the probe is written by then
  const answered = BigInt(readFileSync(probe, 'utf8').trim());
  const milliseconds = Number(answered - started) / 1e6;
  const policy = /^policy .*$/m.exec(app.output())?.[0];
  await sleep(1500); // let the page settle before measuring memory
  const processes = family(app.child.pid);
  const megabytes = processes.reduce((sum, pid) => sum + pss(pid), 0) / 1024;
  await app.stop();
  removeHome(home);
  return { milliseconds, megabytes, processes: processes.length, policy };
}

const display = await startDisplay();
const programs = [
  { name: 'Orvane', binary: undefined, results: [] },
  { name: 'floor', binary: floorBinary, results: [] },
  { name: 'floor, same policy', binary: floorBinary, env: { ORVANE_FLOOR_POLICY: 'machine' }, results: [] },
  { name: 'React floor', binary: floorBinary, env: { ORVANE_FLOOR_PAGE: reactFloorPage() }, results: [] },
];
console.log(`load average at start: ${loadAverage()}`);
let policyShown = false;
for (let run = 0; run < runs; run++) {
  for (const program of programs) {
    const result = await measure(display, program.binary, program.env);
    program.results.push(result);
    if (result.policy && !policyShown) {
      policyShown = true;
      console.log(`this machine: ${result.policy}`);
    }
    console.log(
      `run ${run + 1} ${program.name.padEnd(18)}: first answer after ${result.milliseconds.toFixed(0)} ms; ` +
        `PSS ${result.megabytes.toFixed(0)} MB over ${result.processes} processes (load ${loadAverage()})`,
    );
  }
}
await display.stop();

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values) => `${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)}`;
const summary = programs.map((program) => {
  const times = program.results.map((r) => r.milliseconds);
  const sizes = program.results.map((r) => r.megabytes);
  console.log(
    `${program.name.padEnd(18)} median: ${median(times).toFixed(0)} ms (${range(times)}), ` +
      `${median(sizes).toFixed(0)} MB PSS (${range(sizes)})`,
  );
  return { time: median(times), size: median(sizes) };
});
const [orvane, floor, samePolicy, reactFloor] = summary;
const ratio = (a, b) => `time ${(a.time / b.time).toFixed(2)}, PSS ${(a.size / b.size).toFixed(2)}`;
console.log(
  `ratio Orvane / floor: ${ratio(orvane, floor)} ` +
    '(targets ≤ 1.15 and ≤ 1.25; where GL draws in software ≤ 1.0 and ≤ 0.9)',
);
console.log(`ratio Orvane / floor, same policy (like for like): ${ratio(orvane, samePolicy)}`);
console.log(
  `ratio React floor / floor: ${ratio(reactFloor, floor)}; ratio Orvane / React floor: ${ratio(orvane, reactFloor)}; ` +
    `load average at end: ${loadAverage()}`,
);
