import { describe, expect, it } from 'vitest';
import type { ExportFormat } from '../core';
import { writeCutOrderSrt, stripSpeakerLabels } from './captions';
import { buildMarkerJson, csvField, writeMarkerCsv } from './markers';
import { exportFileName, exportRecordKind, exportStamp, finishedExportKind, type EditingApp } from './names';
import { sourceSeconds, storySeconds } from '../model';

const cue = (start: number, end: number, text: string) => ({ start: sourceSeconds(start), end: sourceSeconds(end), text });

describe('captions in story order', () => {
  it('cuts a cue to its range and moves it to where the range plays', () => {
    const srt = writeCutOrderSrt([{ sourceStart: sourceSeconds(10), sourceEnd: sourceSeconds(12), outputStart: storySeconds(5) }], [cue(9.5, 11, 'Speaker 1: Hello there')]);
    expect(srt).toBe('1\n00:00:05,000 --> 00:00:06,000\nHello there\n');
  });

  it('gives a cue spanning two ranges a caption in each, and numbers past a label-only cue', () => {
    const ranges = [
      { sourceStart: sourceSeconds(20), sourceEnd: sourceSeconds(21), outputStart: storySeconds(0) },
      { sourceStart: sourceSeconds(3), sourceEnd: sourceSeconds(6), outputStart: storySeconds(1) },
    ];
    const cues = [cue(2, 4, 'Speaker 2:'), cue(4, 21, 'It was long.'), cue(21, 22, 'After.')];
    expect(writeCutOrderSrt(ranges, cues)).toBe(
      '1\n00:00:00,000 --> 00:00:01,000\nIt was long.\n\n' + '2\n00:00:02,000 --> 00:00:04,000\nIt was long.\n',
    );
  });

  it('is empty when no cue falls in a range', () => {
    expect(writeCutOrderSrt([{ sourceStart: sourceSeconds(0), sourceEnd: sourceSeconds(1), outputStart: storySeconds(0) }], [cue(1, 2, 'Touching, not inside.')])).toBe('');
  });

  it.each([
    ['Speaker 2: So we left.', 'So we left.'],
    ['SPREKER 10 : hallo daar', 'hallo daar'],
    ['Yes. speaker 3:no', 'Yes. no'],
    ['Speaker: no digits stays', 'Speaker: no digits stays'],
    ['Loudspeaker 2: is one word', 'Loudspeaker 2: is one word'],
    ['Speaker 2 said it', 'Speaker 2 said it'],
    ['  two\n lines \t here ', 'two lines here'],
  ])('strips speaker labels only where a word starts: %j', (text, stripped) => {
    expect(stripSpeakerLabels(text)).toBe(stripped);
  });
});

describe('marker list', () => {
  const story = { id: 'plan-7', title: 'Garage story', rationale: 'Why it works.' };
  const passage = (start: number, end: number, fields: Partial<{ name: string; notes: string; quote: string; transcript: string }> = {}) => ({
    name: 'Opening',
    notes: '',
    quote: 'The quote.',
    transcript: '',
    start: sourceSeconds(start),
    end: sourceSeconds(end),
    ...fields,
  });
  const hourOffset = { timelineOffsetSeconds: 3600, timelineOffsetTimecode: '01:00:00:00', timelineOffsetFps: 25 };

  it('adds the timeline offset, rounds half frames up and writes the duration in milliseconds', () => {
    const csv = writeMarkerCsv([passage(10, 12.5, { name: 'Opening', notes: 'Start here' })], story, hourOffset);
    expect(csv).toBe(
      'Order,Label,Sequence start,Sequence end,Duration,Transcript quote,Story note\n' +
        '"1","Opening","01:00:10:00","01:00:12:13","00:00:02.500","The quote.","Start here"\n',
    );
  });

  it('doubles quotes inside fields and keeps commas and line breaks inside the quotes', () => {
    const [, line] = writeMarkerCsv([passage(0, 1, { name: 'He said "no", twice', notes: 'one\ntwo' })], story, hourOffset).split(/\n(?=")/);
    expect(line).toBe('"1","He said ""no"", twice","01:00:00:00","01:00:01:00","00:00:01.000","The quote.","one\ntwo"\n');
    expect([csvField(undefined), csvField(null), csvField('a"b')]).toEqual(['""', '""', '"a""b"']);
  });

  it.each([
    ['00:00:00;00', /^"1","Opening","\d\d:\d\d:\d\d;\d\d","\d\d:\d\d:\d\d;\d\d"/m],
    ['00:00:00:00', /^"1","Opening","\d\d:\d\d:\d\d:\d\d","\d\d:\d\d:\d\d:\d\d"/m],
  ])('writes drop-frame timecode only when the offset timecode %s has a semicolon', (timecode, form) => {
    const settings = { timelineOffsetSeconds: 0, timelineOffsetTimecode: timecode, timelineOffsetFps: 29.97 };
    expect(writeMarkerCsv([passage(61, 62)], story, settings)).toMatch(form);
  });

  it('takes the transcript before the quote and the version rationale when a passage has no notes', () => {
    const document = buildMarkerJson(
      [passage(5, 7, { transcript: 'What was said.', notes: 'Own note' }), passage(8, 9, { transcript: '' })],
      story,
      'Harbour',
      '2026-01-31T09:05:07.123Z',
      {},
    );
    expect(document).toMatchObject({
      schemaVersion: 1,
      projectName: 'Harbour',
      planId: 'plan-7',
      planTitle: 'Garage story',
      timelineOffsetSeconds: 0,
      timelineOffsetTimecode: '00:00:00:00',
    });
    expect(document.markers.map((marker) => [marker.quote, marker.notes])).toEqual([
      ['What was said.', 'Own note'],
      ['The quote.', 'Why it works.'],
    ]);
  });

  it('never gives negative times and repeats the eight colours from the ninth marker', () => {
    const passages = Array.from({ length: 10 }, (_, i) => passage(i, i + 1));
    const { markers } = buildMarkerJson(passages, story, '', undefined, { timelineOffsetSeconds: -3 });
    expect(markers.map((marker) => marker.colorIndex)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 1, 2]);
    expect(markers.slice(0, 5).map((marker) => [marker.startSeconds, marker.endSeconds])).toEqual([
      [0, 0],
      [0, 0],
      [0, 0],
      [0, 1],
      [1, 2],
    ]);
    expect(markers[0]!.durationSeconds).toBe(1);
  });
});

describe('export names', () => {
  const stamp = exportStamp('2026-01-31T09:05:07.123Z');

  it.each<[ExportFormat, EditingApp, string, string, string]>([
    ['captions', 'premiere', 'My- Talk--2026-01-31T09-05-07-123Z.srt', 'cut-order-srt', 'captions'],
    ['xml', 'premiere', 'My- Talk--2026-01-31T09-05-07-123Z-premiere.xml', 'xml', 'xml-premiere'],
    ['xml', 'davinci-resolve', 'My- Talk--2026-01-31T09-05-07-123Z-davinci-resolve.xml', 'xml', 'xml-davinci-resolve'],
    ['xml', 'final-cut', 'My- Talk--2026-01-31T09-05-07-123Z-final-cut.fcpxml', 'fcpxml', 'xml-final-cut'],
    ['video', 'final-cut', 'My- Talk--2026-01-31T09-05-07-123Z.mp4', 'video', 'video'],
    ['audio', 'premiere', 'My- Talk--2026-01-31T09-05-07-123Z.wav', 'audio', 'audio'],
    ['csv', 'davinci-resolve', 'My- Talk--2026-01-31T09-05-07-123Z.csv', 'marker-csv', 'csv'],
  ])('%s for %s is named %s', (format, app, name, kind, usageKind) => {
    expect(exportFileName('My: Talk?', stamp, format, app)).toBe(name);
    expect(exportRecordKind(format, app)).toBe(kind);
    expect(finishedExportKind(format, app)).toBe(usageKind);
  });
});
