// Reading SubRip text into cues.

import { parseSrtTime } from './timeText';
import { sourceSeconds, type Cue } from './types';

// A blank line: a line feed, any run of white space (further line feeds included), a
// line feed. JavaScript's \s is exactly the white space set the model trims.
const BLOCK_BREAK = /\n\s*\n/;

/**
 * The cues of a SubRip text, in text order. Every block counts towards the numbering,
 * so the n-th block always yields "cue-n" whether or not the blocks before it yield a
 * cue; the blocks' own sequence numbers are not used.
 */
export function parseSrtCues(text: string): Cue[] {
  const cleaned = (text.startsWith('\uFEFF') ? text.slice(1) : text).replace(/\r/g, '').trim();
  if (cleaned === '') return [];

  const cues: Cue[] = [];
  const blocks = cleaned.split(BLOCK_BREAK);
  for (let index = 0; index < blocks.length; index++) {
    const lines = (blocks[index] ?? '').split('\n').filter((line) => line !== '');
    const timeLineIndex = lines.findIndex((line) => line.includes('-->'));
    if (timeLineIndex < 0) continue;

    const times = (lines[timeLineIndex] ?? '').split('-->');
    const start = sourceSeconds(parseSrtTime((times[0] ?? '').trim()));
    const end = sourceSeconds(parseSrtTime((times[1] ?? '').trim()));
    const cueText = lines
      .slice(timeLineIndex + 1)
      .join(' ')
      .trim();
    if (end > start && cueText !== '') {
      cues.push({ id: `cue-${index + 1}`, start, end, text: cueText });
    }
  }
  return cues;
}
