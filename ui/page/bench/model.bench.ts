// Timings of the transcript model on interview-sized inputs:
//   cd ui/page && npx vitest bench --run bench/
// Targets on the development machine: parseSrtCues under 30 ms for a four-hour
// transcript, sourceRangesFor under 20 ms for a 500-passage version with word timing.

import { bench, describe } from 'vitest';
import { formatSrtTime } from '../src/model/timeText';
import { parseSrtCues } from '../src/model/srt';
import { sourceRangesFor, type OpenProjectView } from '../src/model/sourceRanges';
import type { Cut, Plan } from '../src/model/types';

const HOURS = 4;
const CUE_COUNT = 5000;
const WORDS = ['so', 'we', 'drove', 'out', 'to', 'the', 'coast', 'and', 'it', 'rained', 'all', 'week', 'nobody', 'minded'];

function transcriptText(): string {
  const cueLength = (HOURS * 3600) / CUE_COUNT;
  const blocks: string[] = [];
  for (let i = 0; i < CUE_COUNT; i++) {
    const start = i * cueLength;
    const words = Array.from({ length: 12 }, (_, k) => WORDS[(i * 7 + k * 3) % WORDS.length]);
    blocks.push(`${i + 1}\r\n${formatSrtTime(start)} --> ${formatSrtTime(start + cueLength - 0.04)}\r\nSpeaker 1: ${words.slice(0, 6).join(' ')}\r\n${words.slice(6).join(' ')}`);
  }
  return `\uFEFF${blocks.join('\r\n\r\n')}\r\n`;
}

const srt = transcriptText();
const cues = parseSrtCues(srt);

function version(): Plan {
  const cuts: Cut[] = [];
  for (let p = 0; p < 500; p++) {
    // Every fourth passage touches the one before it, so merging has work to do.
    const first = p * 10 - (p % 4 === 3 ? 8 : 0);
    const last = first + 2;
    const start = cues[first]!.start;
    const end = cues[last]!.end;
    cuts.push({
      id: `cut-${p}`,
      name: `Passage ${p + 1}`,
      startCueId: cues[first]!.id,
      endCueId: cues[last]!.id,
      quote: `${cues[first]!.text.split(' ').slice(2, 9).join(' ')}`,
      confidence: 0.9,
      notes: '',
      originalStart: start,
      originalEnd: end,
      alignedStart: start + 0.113,
      alignedEnd: end - 0.087,
      speechStart: start + 0.213,
      speechEnd: end - 0.237,
      previousSpeechEnd: start + 0.05,
      nextSpeechStart: end + 0.02,
      alignmentStart: 'aligned',
      alignmentEnd: 'aligned',
      alignment: 'aligned',
    });
  }
  return { cuts, provider: 'openai', editorialTrace: 'trace' };
}

const plan = version();
const project: OpenProjectView = {
  document: {
    exportSettings: {
      fps: 30000 / 1001,
      audioChannels: 2,
      sourceStartTimecode: '00:00:00;00',
      sourcePath: '/media/interview.mov',
      sourceDuration: String(HOURS * 3600),
      paddingFrames: 0,
      width: 1920,
      height: 1080,
      timelineOffsetSeconds: 0,
      timelineOffsetTimecode: '00:00:00:00',
      timelineOffsetFps: 30000 / 1001,
    },
    cutPaddingSeconds: 0.2,
    sourceMedia: { durationSeconds: HOURS * 3600 },
  },
  cues,
};

describe(`transcript of ${HOURS} hours (${cues.length} cues, ${(srt.length / 1024).toFixed(0)} KiB)`, () => {
  bench('parseSrtCues', () => {
    parseSrtCues(srt);
  });
});

describe(`version of ${plan.cuts.length} passages with word timing`, () => {
  bench('sourceRangesFor', () => {
    sourceRangesFor(plan, project);
  });
});
