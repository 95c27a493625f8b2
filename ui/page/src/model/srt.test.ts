import { describe, expect, it } from 'vitest';
import { parseSrtCues } from './srt';

const TWO_BLOCKS = '1\n00:00:01,000 --> 00:00:02,500\nHello there.\n\n2\n00:00:03,000 --> 00:00:04,000\nSecond line\nwraps here.\n';

describe('parseSrtCues', () => {
  it('reads blocks into cues numbered by block position', () => {
    expect(parseSrtCues(TWO_BLOCKS)).toEqual([
      { id: 'cue-1', start: 1, end: 2.5, text: 'Hello there.' },
      { id: 'cue-2', start: 3, end: 4, text: 'Second line wraps here.' },
    ]);
  });

  it.each([
    ['Windows line ends', TWO_BLOCKS.replace(/\n/g, '\r\n')],
    ['a leading byte-order mark', `\uFEFF${TWO_BLOCKS}`],
    ['blank lines holding only spaces and tabs', TWO_BLOCKS.replace('\n\n', '\n  \t \n')],
    ['several blank lines between blocks', TWO_BLOCKS.replace('\n\n', '\n\n\n\n')],
    ['surrounding white space', `\n\n  ${TWO_BLOCKS}\n\n\n`],
  ])('%s parse like plain line feeds', (_, text) => {
    expect(parseSrtCues(text)).toEqual(parseSrtCues(TWO_BLOCKS));
  });

  it.each<[string, string, { id: string; start: number; end: number; text: string }[]]>([
    ['an empty text', '', []],
    ['only white space', ' \n\t\n ', []],
    [
      'a first block without a time line',
      'NOTE header\n\n2\n00:00:01,000 --> 00:00:02,000\nKept',
      [{ id: 'cue-2', start: 1, end: 2, text: 'Kept' }],
    ],
    [
      'a block whose only text line is blank',
      '1\n00:00:01,000 --> 00:00:02,000\n   \n\n2\n00:00:03,000 --> 00:00:04,000\nNext',
      [{ id: 'cue-2', start: 3, end: 4, text: 'Next' }],
    ],
    [
      'a block whose end equals its start',
      '1\n00:00:01,000 --> 00:00:01,000\nZero\n\n2\n00:00:03,000 --> 00:00:04,000\nNext',
      [{ id: 'cue-2', start: 3, end: 4, text: 'Next' }],
    ],
    [
      'a block whose end is before its start',
      '00:00:05,000 --> 00:00:04,000\nBackwards',
      [],
    ],
    ['a block without text', '1\n00:00:01,000 --> 00:00:02,000', []],
    [
      'display coordinates after the end time',
      '1\n00:00:01,000 --> 00:00:02,000 X1:40\nPositioned',
      [],
    ],
    [
      'a third arrow on the time line',
      '00:00:01,000 --> 00:00:02,000 --> 00:00:09,000\nText',
      [{ id: 'cue-1', start: 1, end: 2, text: 'Text' }],
    ],
    [
      'lines before the time line and inner runs of spaces',
      'intro\n7\n00:00:01,000-->00:00:02,000\n  two   spaces  \n end ',
      [{ id: 'cue-1', start: 1, end: 2, text: 'two   spaces    end' }],
    ],
    [
      'overlapping and unordered blocks kept as they come',
      '00:00:05,000 --> 00:00:06,000\nB\n\n00:00:01,000 --> 00:00:05,500\nA',
      [
        { id: 'cue-1', start: 5, end: 6, text: 'B' },
        { id: 'cue-2', start: 1, end: 5.5, text: 'A' },
      ],
    ],
  ])('%s', (_, text, cues) => {
    expect(parseSrtCues(text)).toEqual(cues);
  });

  it('keeps numbering through blocks that yield nothing in a long transcript', () => {
    const blocks: string[] = [];
    for (let i = 1; i <= 300; i++) {
      const text = i % 3 === 0 ? '' : `Line ${i}`;
      blocks.push(`${i}\n00:00:${String(i % 60).padStart(2, '0')},000 --> 00:00:${String(i % 60).padStart(2, '0')},500\n${text}`);
    }
    const cues = parseSrtCues(blocks.join('\n\n'));
    expect(cues).toHaveLength(200);
    expect(cues.every((cue) => cue.id === `cue-${cue.text.slice(5)}`)).toBe(true);
  });
});
