import { describe, expect, it, vi } from 'vitest';
import type { ClipTranscriptFilter } from '../transcription';
import { filterSrtToClip } from './clipTranscript';

const registered = vi.hoisted(() => ({ filter: null as ClipTranscriptFilter | null }));
vi.mock('../transcription', () => ({
  registerClipTranscriptFilter: (filter: ClipTranscriptFilter | null) => {
    registered.filter = filter;
  },
}));

const clip = { rangeStart: 10, rangeDuration: 20 };

const block = (sequence: number, time: string, text: string) => `${sequence}\n${time}\n${text}`;
const justBefore = block(1, '00:00:09,998 --> 00:00:12,000', 'Starts 2 ms early.');
const atTheEdges = block(2, '00:00:09,999 --> 00:00:30,001', 'Within a millisecond of both edges.');
const inside = block(7, '00:00:15.000-->00:00:16.000', 'Dots, no spaces,\nand two lines.');
const justAfter = block(4, '00:00:29,000 --> 00:00:30,002', 'Ends 2 ms late.');
const untimed = 'A block without a time line.';
const farAfter = block(5, '00:01:00,000 --> 00:01:02,000', 'Long after the clip.');

describe('filterSrtToClip', () => {
  it('keeps the blocks wholly inside the clip, unchanged and in order, and drops the rest', () => {
    const srt = [justBefore, atTheEdges, inside, justAfter, untimed, farAfter].join('\n\n') + '\n';
    expect(filterSrtToClip(srt, clip)).toBe([atTheEdges, inside].join('\n\n'));
  });

  it('splits at blank lines with CR LF and white space, and joins with two line feeds', () => {
    const crlf = (text: string) => text.replace(/\n/g, '\r\n');
    const srt = `\uFEFF${crlf(atTheEdges)}\r\n \t\r\n\r\n${crlf(inside)}\r\n`;
    expect(filterSrtToClip(srt, clip)).toBe(`\uFEFF${crlf(atTheEdges)}\n\n${crlf(inside)}\r\n`);
  });

  it('gives the empty text when nothing is timed or inside', () => {
    expect(filterSrtToClip(untimed, clip)).toBe('');
    expect(filterSrtToClip('', clip)).toBe('');
    expect(filterSrtToClip([justBefore, farAfter].join('\n\n'), clip)).toBe('');
  });
});

describe('the transcript filter registered for transcription runs', () => {
  it('narrows a stored clip with a range and leaves the transcript whole without one', async () => {
    await import('./register');
    const filter = registered.filter!;
    const srt = [justBefore, inside].join('\n\n');
    expect(filter(srt, { xml: '<fcpxml/>', rangeStart: 10, rangeDuration: 20 })).toBe(inside);
    expect(filter(srt, { xml: '<fcpxml/>', rangeStart: '10', rangeDuration: 20 })).toBe(srt);
    expect(filter(srt, { xml: '<fcpxml/>' })).toBe(srt);
  });
});
