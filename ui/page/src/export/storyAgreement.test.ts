// Every export measures the story from the same source ranges: the review screen's
// story length, the end of the last caption of the caption export and the length of
// the Final Cut Pro 7 sequence must agree, the sequence to the frame.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import {
  exportSettingsFor,
  parseSrtTime,
  sourceRangesFor,
  sourceSeconds,
  storyLength,
  writeFcp7Xml,
  type Cue,
  type Cut,
  type ExportSettings,
  type OpenProjectView,
  type SourceRange,
} from '../model';
import { makeCut, makePlan, type PlainTimes } from '../model/testSupport/fixtures';
import { randomInteger, seededRandom } from '../model/testSupport/random';
import { SWEEP_RATES } from '../model/testSupport/rational';
import { writeCutOrderSrt } from './captions';

/** Where the caption export's last caption ends, read from the SubRip text it writes. */
function lastCaptionEnd(ranges: readonly SourceRange[], cues: readonly Cue[]): number | undefined {
  const timeLines = writeCutOrderSrt(ranges, cues)
    .split('\n')
    .filter((line) => line.includes(' --> '));
  const last = timeLines.at(-1);
  return last === undefined ? undefined : parseSrtTime(last.split(' --> ')[1]!);
}

const WORDS = ['we', 'went', 'home', 'and', 'then', 'it', 'rained', 'all', 'week', 'nobody', 'minded'];

function randomVersion(seed: number) {
  const random = seededRandom(seed);
  const { fps } = SWEEP_RATES[randomInteger(random, 0, SWEEP_RATES.length - 1)]!;
  const cues: Cue[] = [];
  let ms = randomInteger(random, 0, 5000);
  const cueCount = randomInteger(random, 5, 150);
  for (let i = 1; i <= cueCount; i++) {
    const length = randomInteger(random, 400, 8000);
    const text = Array.from({ length: randomInteger(random, 1, 8) }, () => WORDS[randomInteger(random, 0, WORDS.length - 1)]).join(' ');
    cues.push({ id: `cue-${i}`, start: sourceSeconds(ms / 1000), end: sourceSeconds((ms + length) / 1000), text });
    ms += length;
  }
  const durationMs = ms;

  const cuts: Cut[] = [];
  const passageCount = randomInteger(random, 1, 40);
  for (let p = 0; p < passageCount; p++) {
    const first = randomInteger(random, 0, cueCount - 1);
    const last = Math.min(cueCount - 1, first + randomInteger(random, 0, 4));
    const startMs = Math.round(cues[first]!.start * 1000);
    const endMs = Math.round(cues[last]!.end * 1000);
    const fields: PlainTimes<Partial<Cut>> = { startCueId: cues[first]!.id, endCueId: cues[last]!.id, quote: cues[first]!.text };
    if (random() < 0.5) {
      fields.alignedStart = Math.max(0, startMs + randomInteger(random, -300, 300)) / 1000;
      fields.speechStart = (startMs + randomInteger(random, 0, 200)) / 1000;
      if (random() < 0.7) fields.previousSpeechEnd = (startMs - randomInteger(random, 0, 300)) / 1000;
    }
    if (random() < 0.5) {
      fields.alignedEnd = Math.min(durationMs, endMs + randomInteger(random, -300, 300)) / 1000;
      fields.speechEnd = (endMs - randomInteger(random, 0, 200)) / 1000;
      if (random() < 0.7) fields.nextSpeechStart = (endMs + randomInteger(random, 0, 300)) / 1000;
    }
    if (random() < 0.15) fields.manualStart = randomInteger(random, startMs, endMs) / 1000;
    if (random() < 0.15) fields.manualEnd = randomInteger(random, startMs, endMs) / 1000;
    cuts.push(makeCut(fields));
  }

  const exportSettings: ExportSettings = {
    fps,
    audioChannels: randomInteger(random, 0, 3),
    sourceStartTimecode: '00:00:00:00',
    sourcePath: '/media/interview.mov',
    sourceDuration: random() < 0.5 ? String(durationMs / 1000) : '',
    paddingFrames: 0,
    width: 1920,
    height: 1080,
    timelineOffsetSeconds: 0,
    timelineOffsetTimecode: '00:00:00:00',
    timelineOffsetFps: fps,
  };
  const project: OpenProjectView = {
    document: {
      exportSettings,
      cutPaddingSeconds: randomInteger(random, 0, 500) / 1000,
      sourceMedia: exportSettings.sourceDuration === '' ? { durationSeconds: durationMs / 1000 } : undefined,
    },
    cues,
  };
  const timingSettings = random() < 0.2 ? { fps: SWEEP_RATES[randomInteger(random, 0, SWEEP_RATES.length - 1)]!.fps } : undefined;
  return { plan: makePlan(cuts, { timingSettings }), project, durationMs };
}

/** Numbers of an XPath node set of text nodes, read by xmllint from every file in order. */
function readNumbers(files: string[], expression: string): number[] {
  const output = execFileSync('xmllint', ['--xpath', expression, ...files], { encoding: 'utf8', maxBuffer: 1 << 26 });
  return output.split('\n').filter((line) => line !== '').map(Number);
}

describe('story length, captions and the Final Cut Pro 7 sequence', () => {
  // The XML files are read back in one xmllint run, so they are written to a folder first.
  let written: string | undefined;
  afterEach(() => {
    if (written !== undefined) rmSync(written, { recursive: true, force: true });
    written = undefined;
  });

  it('agree over random versions, the sequence and its clips on exactly the story\'s frames', () => {
    const folder = mkdtempSync(join(tmpdir(), 'story-agreement-'));
    written = folder;
    const cases: { seed: number; frameRate: number; length: number; ranges: SourceRange[]; file: string }[] = [];
    for (let seed = 1; seed <= 300; seed++) {
      const { plan, project, durationMs } = randomVersion(seed);
      const ranges = sourceRangesFor(plan, project);
      const settings = exportSettingsFor(plan, project)!;
      if (ranges.length === 0) continue;
      // Frames count on the rate's grid: a decimal NTSC rate is the exact one.
      const { grid } = SWEEP_RATES.find((rate) => rate.fps === settings.fps)!;
      const frameRate = Number(grid.n) / Number(grid.d);
      const length = storyLength(ranges);

      // The last range may end on the recording's last frame, up to half a frame past the
      // end of the last word; the last caption ends with that word.
      const overhang = Math.max(0, ranges[ranges.length - 1]!.sourceEnd - durationMs / 1000);
      expect(overhang, `seed ${seed}`).toBeLessThanOrEqual(0.5 / frameRate + 1e-9);

      // The caption export reads the same ranges; its times are whole milliseconds.
      const captionEnd = lastCaptionEnd(ranges, project.cues);
      expect(captionEnd, `seed ${seed}`).toBeDefined();
      expect(Math.abs(captionEnd! - (length - overhang)), `seed ${seed}`).toBeLessThanOrEqual(0.0005 + 1e-9);

      // The XML export is written with the recording's duration as its source length.
      const file = join(folder, `version-${seed}.xml`);
      writeFileSync(file, writeFcp7Xml(ranges, { ...settings, sourceDuration: String(durationMs / 1000) }));
      cases.push({ seed, frameRate, length, ranges, file });
    }
    expect(cases.length).toBeGreaterThan(250);

    const files = cases.map((entry) => entry.file);
    execFileSync('xmllint', ['--noout', ...files]);
    const sequenceFrames = readNumbers(files, '/xmeml/sequence/duration/text()');
    const ins = readNumbers(files, '//video/track/clipitem/in/text()');
    const outs = readNumbers(files, '//video/track/clipitem/out/text()');
    expect(sequenceFrames).toHaveLength(cases.length);
    expect(ins).toHaveLength(cases.reduce((sum, entry) => sum + entry.ranges.length, 0));

    let clip = 0;
    cases.forEach(({ seed, frameRate, length, ranges }, i) => {
      expect(Math.abs(sequenceFrames[i]! - length * frameRate), `seed ${seed}`).toBeLessThan(1e-6);
      for (const range of ranges) {
        expect(Math.abs(ins[clip]! - range.sourceStart * frameRate), `seed ${seed} clip ${clip}`).toBeLessThan(1e-6);
        expect(Math.abs(outs[clip]! - range.sourceEnd * frameRate), `seed ${seed} clip ${clip}`).toBeLessThan(1e-6);
        clip++;
      }
    });
  }, 60_000);
});
