// What build_orvane (scripts/lib/common.sh) says while it builds, on a terminal and into a
// pipe, for a full build, a build with nothing to do and a failing build. It builds the small
// project in build_fixture/ in place of Orvane, so each case takes a second or two.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const common = join(here, '../../scripts/lib/common.sh');
const fixture = join(here, 'build_fixture');
const title = 'Building Orvane (the first build takes a few minutes)…';

const quote = (word) => `'${word.replaceAll("'", "'\\''")}'`;

// build_orvane on FOLDER with the configuration ARGS, on a terminal (a pseudo-terminal that
// script(1) opens) or with its output into a pipe, in a shell that stops at the first
// failure as scripts/run does: the program, its arguments, its options.
function buildCommand(display, folder, args) {
  const command = ['bash', '-c', 'set -euo pipefail; source "$0"; build_orvane "$@"', common, folder, ...args];
  const env = { ...process.env, ORVANE_SOURCE_DIR: fixture, CI: '' };
  delete env.ORVANE_BUILD_TITLE;
  return display === 'terminal'
    ? ['script', ['-qfec', command.map(quote).join(' '), '/dev/null'], { env }]
    : [command[0], command.slice(1), { env }];
}

// The terminal's line endings made plain.
const plain = (text) => text.replaceAll('\r\n', '\n');

// Runs the build to its end: its exit code and what it wrote.
function buildOrvane(display, folder, args = []) {
  const [program, programArgs, options] = buildCommand(display, folder, args);
  const run = spawnSync(program, programArgs, { ...options, encoding: 'utf8' });
  assert.equal(run.error, undefined);
  return { code: run.status, output: plain(run.stdout + run.stderr) };
}

const lines = (output) => output.split('\n').filter((line) => line !== '');
// On a terminal each update rewrites the line in place; what is left on screen of it.
const settled = (output) => lines(output.replaceAll(/[^\n]*\r\x1b\[K/g, ''));
const counts = (output) => [...output.matchAll(/\r\x1b\[K\[(\d+)\/(\d+)\]/g)].map((m) => Number(m[1]));
const tenths = (output) => [...output.matchAll(/^ {2}(\d+) % \[\d+\/\d+\]$/gm)].map((m) => Number(m[1]));

async function withFolder(body) {
  const folder = mkdtempSync(join(tmpdir(), 'orvane-build-output-'));
  try {
    await body(folder);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const cases = [
  {
    display: 'terminal',
    progress(output) {
      const seen = counts(output);
      assert.ok(seen.length >= 10, `the count is updated as the steps finish: ${seen}`);
      assert.deepEqual(seen, [...seen].sort((a, b) => a - b));
      assert.deepEqual(tenths(output), []);
      assert.match(output, /\r\x1b\[K$/, 'the progress line is cleared at the end');
    },
  },
  {
    display: 'pipe',
    progress(output) {
      assert.doesNotMatch(output, /\r|\x1b/);
      const seen = tenths(output);
      assert.deepEqual(seen, [...new Set(seen)].sort((a, b) => a - b), 'each tenth once, in order');
      assert.ok(seen.length >= 8 && seen.at(-1) === 100, `a line every tenth or so: ${seen}`);
    },
  },
];

for (const { display, progress } of cases) {
  test(`on a ${display}: a full build, then a build with nothing to do`, () =>
    withFolder((folder) => {
      const full = buildOrvane(display, folder);
      assert.equal(full.code, 0, full.output);
      const shown = settled(full.output);
      assert.equal(shown[0], title);
      assert.equal(shown.filter((line) => line === title).length, 1);
      assert.ok(shown.includes('Building the page…'), full.output);
      assert.ok(shown.some((line) => /warns\.c.*warning: .*the fixture warns here/.test(line)), full.output);
      progress(full.output);
      assert.match(readFileSync(join(folder, 'build.log'), 'utf8'), /\[\d+\/\d+\] Building C object .*unit_20\.c\.o/);

      const again = buildOrvane(display, folder);
      assert.equal(again.code, 0, again.output);
      assert.equal(again.output, '', 'nothing to do: nothing said');
    }));

  test(`on a ${display}: a failing build shows its error and where its whole log is`, () =>
    withFolder((folder) => {
      const failed = buildOrvane(display, folder, ['-DFIXTURE_BROKEN=ON']);
      assert.notEqual(failed.code, 0);
      const shown = settled(failed.output);
      assert.equal(shown[0], title);
      assert.ok(shown.some((line) => /broken\.c.*error: .*undeclared_name/.test(line)), failed.output);
      assert.ok(shown.some((line) => line.startsWith('FAILED: ')), failed.output);
      const log = join(folder, 'build.log');
      assert.equal(shown.at(-1), `The build failed; its whole log is in ${log}.`);
      // The log holds what the screen leaves out, such as the compiler's quoted source line.
      const whole = readFileSync(log, 'utf8');
      assert.match(whole, /return undeclared_name;/);
      assert.ok(!shown.some((line) => line.includes('return undeclared_name;')));

      // Built again after the source is mended, only what is left to do is built and said.
      const mended = buildOrvane(display, folder, ['-DFIXTURE_BROKEN=OFF']);
      assert.equal(mended.code, 0, mended.output);
      assert.equal(settled(mended.output)[0], title);
    }));

  test(`on a ${display}: a build with work says so before its first step ends`, () =>
    withFolder(async (folder) => {
      assert.equal(buildOrvane(display, folder).code, 0);
      // The one step left to do waits until the title has been said.
      const go = join(folder, 'go');
      const [program, programArgs, options] = buildCommand(display, folder, [`-DFIXTURE_WAIT_FOR=${go}`]);
      const build = spawn(program, programArgs, { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
      let output = '';
      const heard = (chunk) => {
        output += chunk;
        if (plain(output).includes(`${title}\n`)) writeFileSync(go, '');
      };
      build.stdout.on('data', heard);
      build.stderr.on('data', heard);
      const [code] = await once(build, 'exit');
      assert.equal(code, 0, output);
      assert.equal(readFileSync(join(folder, 'waited.txt'), 'utf8'), 'appeared\n', output);
    }));
}
