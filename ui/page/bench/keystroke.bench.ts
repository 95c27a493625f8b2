// The page's cost of typing into a large project: a 100,000-cue transcript and 50 versions of
// 40 passages each, opened from its folder as the user opens it.
//   cd ui/page && npx vitest bench --run bench/keystroke.bench.ts
// Each keystroke in the Director's Vision changes the open document and hands it to Orvane's
// own process at once (the manifest as JSON, inside the bridge's JSON message; the transcript
// is on disk already and is not sent). Each save writes the manifest and then computes the
// digest of what it wrote. Besides vitest's table, the median and the longest of each are
// printed, with the digest alone. Target: under 16 ms a keystroke.

import { afterAll, beforeAll, bench, describe } from 'vitest';
import { createPageContext, type PageContext } from '../src/core';
import { fixedFreshness, memoryStorage } from '../src/core/testSupport';
import type { Cut, Plan, ProjectDocument } from '../src/model';
import { formatSrtTime } from '../src/model/timeText';
import { editProject, manifestJson, newProjectDocument, openProject, projectDigest, saveProject } from '../src/project';
import { createFakeShell } from '../src/shell/fakeShell';

const CUE_COUNT = 100_000;
const VERSIONS = 50;
const PASSAGES = 40;
const WORDS = ['so', 'we', 'drove', 'out', 'to', 'the', 'coast', 'and', 'it', 'rained', 'all', 'week', 'nobody', 'minded'];

function transcriptText(): string {
  const blocks: string[] = [];
  for (let i = 0; i < CUE_COUNT; i++) {
    const start = i * 2.5;
    const words = Array.from({ length: 12 }, (_, k) => WORDS[(i * 7 + k * 3) % WORDS.length]);
    blocks.push(`${i + 1}\n${formatSrtTime(start)} --> ${formatSrtTime(start + 2.4)}\n${words.join(' ')}`);
  }
  return `${blocks.join('\n\n')}\n`;
}

function version(index: number): Plan {
  const cuts: Cut[] = Array.from({ length: PASSAGES }, (_, p) => {
    const cue = (index * 997 + p * 211) % (CUE_COUNT - 3);
    return {
      id: `cut-${index}-${p}`,
      name: `Passage ${p + 1}`,
      startCueId: String(cue + 1),
      endCueId: String(cue + 3),
      quote: WORDS.slice(0, 8).join(' '),
      confidence: 0.9,
      notes: '',
      originalStart: cue * 2.5,
      originalEnd: cue * 2.5 + 7.4,
      alignedStart: cue * 2.5 + 0.1,
      alignedEnd: cue * 2.5 + 7.3,
    };
  });
  return { id: `v-${index}`, title: `Version ${index + 1}`, rationale: 'Why this order works.', storyBeats: ['Opening', 'Turn', 'Close'], cuts, createdAt: '2026-12-01T10:00:00.000Z', provider: 'openai' };
}

// The bridge sends each command as one JSON message, its arguments inside.
function page(): { context: PageContext; opened: Promise<boolean> } {
  const folder = '/projects/Harbour';
  const document = { ...newProjectDocument('Harbour', undefined, undefined, fixedFreshness()), plans: Array.from({ length: VERSIONS }, (_, v) => version(v)) };
  const stored = [folder, manifestJson(document as ProjectDocument), transcriptText()];
  const bridge = (command: string, answer: unknown) => (args: Record<string, unknown>) => {
    JSON.stringify({ token: 'bench', command, args });
    return answer;
  };
  const shell = createFakeShell({
    load_project: () => stored,
    hold_project_edit: bridge('hold_project_edit', null),
    save_project: bridge('save_project', folder),
  });
  const context = createPageContext(shell, memoryStorage(), fixedFreshness());
  return { context, opened: openProject(context, folder) };
}

const { context, opened } = page();
const timings = { keystroke: [] as number[], save: [] as number[], digest: [] as number[] };
let typed = '';

function keystroke(): void {
  typed += WORDS[typed.length % WORDS.length]!.charAt(0);
  const began = performance.now();
  editProject(context, { directorVision: typed });
  timings.keystroke.push(performance.now() - began);
}

async function save(): Promise<void> {
  const began = performance.now();
  await saveProject(context);
  timings.save.push(performance.now() - began);
  const json = manifestJson(context.store.get().project!.document);
  const digestBegan = performance.now();
  projectDigest(json);
  timings.digest.push(performance.now() - digestBegan);
}

function figures(samples: number[]): string {
  const sorted = [...samples].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)] ?? 0;
  return `median ${median.toFixed(2)} ms, longest ${(sorted.at(-1) ?? 0).toFixed(2)} ms over ${sorted.length}`;
}

afterAll(() => {
  const open = context.store.get().project!;
  console.log(`manifest ${(manifestJson(open.document).length / 1024).toFixed(0)} KiB, transcript ${(open.srtText.length / 1024 / 1024).toFixed(1)} MiB`);
  console.log(`keystroke (change and hand-over): ${figures(timings.keystroke)}`);
  console.log(`save (manifest, message, digest): ${figures(timings.save)}`);
  console.log(`of which the digest: ${figures(timings.digest)}`);
});

beforeAll(async () => {
  if (!(await opened)) throw new Error('the project did not open');
});

describe(`typing into a project of ${CUE_COUNT} cues and ${VERSIONS} versions`, () => {
  bench('keystroke: change and hand-over', keystroke);
  bench('save: manifest, message and digest', save);
});
