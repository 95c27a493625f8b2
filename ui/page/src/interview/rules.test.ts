import { describe, expect, it } from 'vitest';
import { defaultAudioStream } from '../transcription';
import { audioStream, recordingInspection } from '../transcription/testSupport';
import {
  canCreateInterview,
  cutPaddingFromInput,
  detectedFrameRateText,
  importKind,
  nameWithoutLastExtension,
  projectMenuPlace,
  selectedAudioChannels,
  type CreateRuleInput,
} from './rules';

describe('selectedAudioChannels', () => {
  it.each([
    { streams: [audioStream(1, 2), audioStream(2, 2)], selected: 2, text: '3, 4' },
    { streams: [audioStream(1, 2), audioStream(2, 2)], selected: 1, text: '1, 2' },
    { streams: [audioStream(1, null), audioStream(2, 1)], selected: 2, text: '2' },
    { streams: [audioStream(0, 6), audioStream(3, 2)], selected: 3, text: '7, 8' },
    { streams: [audioStream(1, 0), audioStream(2, 1)], selected: 2, text: '2' },
    { streams: [audioStream(1, 2)], selected: 5, text: undefined },
    { streams: [audioStream(1, 2)], selected: null, text: undefined },
  ])('track $selected of $streams.length gives $text', ({ streams, selected, text }) => {
    expect(selectedAudioChannels(streams, selected)).toBe(text);
  });
});

describe('the default audio stream', () => {
  it.each([
    { streams: [audioStream(1), audioStream(2, 2, true)], index: 2 },
    { streams: [audioStream(1, 2, true), audioStream(2, 2, true)], index: 1 },
    { streams: [audioStream(3), audioStream(4)], index: 3 },
    { streams: [], index: null },
  ])('$index', ({ streams, index }) => {
    expect(defaultAudioStream(streams)).toBe(index);
  });
});

describe('nameWithoutLastExtension', () => {
  it.each([
    ['Interview.final.mov', 'Interview.final'],
    ['talk.SRT', 'talk'],
    ['Recording', 'Recording'],
    ['Take 2.', 'Take 2'],
    ['.mov', ''],
  ])('%s → %s', (name, expected) => {
    expect(nameWithoutLastExtension(name)).toBe(expected);
  });
});

describe('the enable rule of "Create interview"', () => {
  const ready: CreateRuleInput = {
    name: 'Harbour',
    sourcePath: '/media/a.mov',
    inspection: recordingInspection(),
    sample: false,
    modelInstalled: true,
    downloading: false,
    creating: false,
  };
  it.each([
    { change: {}, enabled: true },
    { change: { name: '   ' }, enabled: false },
    { change: { sourcePath: null }, enabled: false },
    { change: { modelInstalled: false }, enabled: false },
    { change: { modelInstalled: false, sample: true }, enabled: true },
    { change: { modelInstalled: false, inspection: null, sourcePath: '/media/a.srt' }, enabled: true },
    { change: { downloading: true }, enabled: false },
    { change: { inspection: null, sourcePath: '/media/a.srt', downloading: true }, enabled: false },
    { change: { creating: true }, enabled: false },
  ])('$change → $enabled', ({ change, enabled }) => {
    expect(canCreateInterview({ ...ready, ...change })).toBe(enabled);
  });
});

describe('importKind', () => {
  const video = recordingInspection();
  const audio = { ...recordingInspection('/media/a.wav'), hasVideo: false, frameRateDetected: false, sourceMedia: null };
  it.each([
    { input: { finalCutClip: true, premiereRequest: true, inspection: video, transcriptOnly: false }, kind: 'final-cut' },
    { input: { finalCutClip: false, premiereRequest: true, inspection: audio, transcriptOnly: false }, kind: 'premiere' },
    { input: { finalCutClip: false, premiereRequest: false, inspection: video, transcriptOnly: false }, kind: 'video' },
    { input: { finalCutClip: false, premiereRequest: false, inspection: null, transcriptOnly: true }, kind: 'subtitle' },
    { input: { finalCutClip: false, premiereRequest: false, inspection: audio, transcriptOnly: false }, kind: 'audio' },
  ])('$kind', ({ input, kind }) => {
    expect(importKind(input)).toBe(kind);
  });
});

describe('small field rules', () => {
  it.each([
    ['-1', 0],
    ['0.35', 0.35],
    ['', 0],
    ['abc', 0],
  ])('cut padding typed as "%s" becomes %d', (text, value) => {
    expect(cutPaddingFromInput(text)).toBe(value);
  });

  it('a detected rate is written in full', () => {
    expect(detectedFrameRateText(30000 / 1001)).toBe('29.97002997002997 fps (detected)');
    expect(detectedFrameRateText(25)).toBe('25 fps (detected)');
  });

  it.each([
    { button: { right: 400, bottom: 200 }, place: { left: 252, top: 208 } },
    { button: { right: 1440, bottom: 930 }, place: { left: 1290, top: 824 } },
  ])('the project menu for a button ending at $button.right, $button.bottom', ({ button, place }) => {
    expect(projectMenuPlace(button, { width: 1450, height: 940 })).toEqual(place);
  });
});
