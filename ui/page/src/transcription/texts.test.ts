import { describe, expect, it } from 'vitest';
import { failureSentence, NO_SPEECH_FAILURE, parseTranscriptionFailure, type FailureBase } from './failure';
import { downloadBarPercent, downloadProgressLine, formatElapsed, transcriptionStatusLine } from './progressText';

const base: FailureBase = { diagnosticJobId: 'job-1', audioStream: 1, audioStreamCount: 2, language: 'auto', model: 'large-v3' };
const at = '2025-03-01T10:00:00.000Z';

describe('parseTranscriptionFailure', () => {
  it.each([
    { error: 'OV_TRANSCRIPTION_FAILURE|memory|137|Out of memory', category: 'memory', exitStatus: 137 },
    { error: 'OV_TRANSCRIPTION_FAILURE|runtime|unknown|x', category: 'runtime', exitStatus: undefined },
    { error: 'OV_TRANSCRIPTION_FAILURE|gpu|1|x', category: 'unknown', exitStatus: 1 },
    { error: 'The transcription task stopped unexpectedly: worker gone', category: 'unknown', exitStatus: undefined },
    { error: NO_SPEECH_FAILURE, category: 'no-speech', exitStatus: 0 },
    { error: 'OV_TRANSCRIPTION_FAILURE|audio||', category: 'audio', exitStatus: 0 },
    { error: 'OV_TRANSCRIPTION_FAILURE|model|2.5|x', category: 'model', exitStatus: undefined },
    { error: 'OV_TRANSCRIPTION_FAILURE|model|0x10|x', category: 'model', exitStatus: undefined },
    { error: 'OV_TRANSCRIPTION_FAILURE|model', category: 'model', exitStatus: undefined },
    { error: 'ov_transcription_failure|memory|1|x', category: 'unknown', exitStatus: 1 },
    { error: new Error('OV_TRANSCRIPTION_FAILURE|audio|-1|x'), category: 'audio', exitStatus: -1 },
    { error: { unexpected: true }, category: 'unknown', exitStatus: undefined },
  ])('$error gives $category, exit status $exitStatus', ({ error, category, exitStatus }) => {
    const failure = parseTranscriptionFailure(error, base, at);
    expect(failure.category).toBe(category);
    expect(failure.exitStatus).toBe(exitStatus);
    expect('exitStatus' in failure).toBe(exitStatus !== undefined);
  });

  it('writes the record’s members in their order, the marker’s message left out', () => {
    const withStatus = parseTranscriptionFailure('OV_TRANSCRIPTION_FAILURE|memory|137|Out of memory', base, at);
    expect(JSON.stringify(withStatus)).toBe(
      '{"diagnosticJobId":"job-1","audioStream":1,"audioStreamCount":2,"language":"auto","model":"large-v3",' +
        '"category":"memory","exitStatus":137,"occurredAt":"2025-03-01T10:00:00.000Z"}',
    );
    expect(Object.keys(parseTranscriptionFailure('plain', base, at))).toEqual([
      'diagnosticJobId', 'audioStream', 'audioStreamCount', 'language', 'model', 'category', 'occurredAt',
    ]);
  });
});

describe('failureSentence', () => {
  it.each([
    ['model', 'The transcriber model could not be loaded.'],
    ['memory', 'There was not enough memory to transcribe this recording.'],
    ['audio', 'This audio track could not be read.'],
    ['runtime', 'Orvane’s transcriber could not start.'],
    ['no-speech', 'No speech was found in this recording.'],
    ['unknown', 'Whisper stopped before it could make a transcript.'],
    ['gpu', 'Whisper stopped before it could make a transcript.'],
  ])('%s', (category, sentence) => {
    expect(failureSentence({ category })).toBe(sentence);
  });
});

describe('the transcription status line', () => {
  it.each([
    { state: { transcribing: true, stage: 'Saving transcript', percent: 100, elapsed: 123 }, cues: 0, text: 'Saving transcript · 100% · 2:03' },
    { state: { transcribing: true, stage: 'Preparing audio', percent: 0, elapsed: 4 }, cues: 0, text: 'Preparing audio · 0:04' },
    { state: { transcribing: true, stage: 'Transcribing', percent: 41.5, elapsed: 65 }, cues: 0, text: 'Transcribing · 42% · 1:05' },
    { state: { transcribing: true, stage: 'Transcribing', percent: 12, elapsed: 3600 }, cues: 0, text: 'Transcribing · 12% · 60:00' },
    { state: { transcribing: true, stage: 'Transcribing', percent: -3, elapsed: 0 }, cues: 7, text: 'Transcribing · 0:00' },
    { state: { transcribing: false, stage: 'Saving transcript', percent: 100, elapsed: 9 }, cues: 12, text: '12 transcript lines ready' },
    { state: { transcribing: false, stage: '', percent: 0, elapsed: 0 }, cues: 0, text: 'Preparing your transcript' },
  ])('$text', ({ state, cues, text }) => {
    expect(transcriptionStatusLine({ ...state, cueCount: cues })).toBe(text);
  });

  it.each([
    [0, '0:00'],
    [59, '0:59'],
    [60, '1:00'],
    [75, '1:15'],
    [601, '10:01'],
  ])('%i seconds read %s', (seconds, text) => {
    expect(formatElapsed(seconds)).toBe(text);
  });
});

describe('the download banner', () => {
  it.each([
    { model: 'large-v3-turbo', bytes: 812_000_000, total: 1_624_555_275, elapsed: 75, line: 'Fast · large-v3-turbo · 812 / 1625 MB · 1:15' },
    { model: 'large-v3', bytes: 0, total: 0, elapsed: 0, line: 'Highest accuracy · large-v3 · 0 / 0 MB · 0:00' },
    { model: 'large-v3', bytes: 1_500_000, total: 3_100_000_000, elapsed: 9, line: 'Highest accuracy · large-v3 · 2 / 3100 MB · 0:09' },
  ])('$line', ({ model, bytes, total, elapsed, line }) => {
    expect(downloadProgressLine(model, bytes, total, elapsed)).toBe(line);
  });

  it.each([
    { bytes: 812_000_000, total: 1_624_555_275, percent: 49.98 },
    { bytes: 0, total: 0, percent: 1 },
    { bytes: 5, total: 0, percent: 1 },
    { bytes: 1, total: 1_000_000, percent: 1 },
    { bytes: 1_000, total: 1_000, percent: 100 },
  ])('the bar for $bytes of $total bytes', ({ bytes, total, percent }) => {
    expect(downloadBarPercent(bytes, total)).toBeCloseTo(percent, 2);
  });
});
