// Every output the page makes of a version, read back as its receiver reads it: the Final
// Cut Pro 7 XML export, the FCPXML export, the Final Cut drag card, the Premiere story
// message, the Resolve staging and the render requests for the MP4 and the WAV. Each must
// name the frames that tests/frames/story_frames.json gives for every passage, at the
// recording's rate and at every other rate the project settings offer, and none may name
// a frame past the recording's last picture, even where its sound runs on; the native
// render test renders the same table from the same requests.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { writeFcpxml, type FinalCutOrigin } from '../finalCut';
import { parseSrtCues, sourceRangesFor, sourceSeconds, type Cut, type OpenProject, type ProjectDocument } from '../model';
import { compare, div, mul, rational, roundHalfUp, type Rational } from '../model/testSupport/rational';
import { buildPremiereStory } from '../premiere';
import { sendToResolve } from '../resolve';
import { runExport } from './run';
import { exportDocument, exportPage, openProjectOf, passage, version } from './testSupport';

interface Table {
  recordings: Record<string, { rate: string; frames: number; seconds?: string }>;
  cues: { start: number; end: number; text: string }[];
  versions: {
    edge: { name: string; start: number; end: number }[];
    plain: { name: string; cue: number }[];
  };
  cases: { recording: string; exportRate: string; version: 'edge' | 'plain'; frames: [number, number][]; storyFrames: number }[];
}

const table = JSON.parse(readFileSync(join(__dirname, '../../../../tests/frames/story_frames.json'), 'utf8')) as Table;
const PREMIERE_TICKS = 254016000000n;

function fraction(text: string): Rational {
  const [n, d] = text.split('/');
  if (d !== undefined) return rational(BigInt(n!), BigInt(d));
  const [whole, part = ''] = n!.split('.');
  return rational(BigInt(whole! + part), 10n ** BigInt(part.length));
}

const number = (value: Rational) => Number(value.n) / Number(value.d);

function clock(seconds: number): string {
  const ms = Math.round(seconds * 1000);
  return `00:00:${String(Math.floor(ms / 1000)).padStart(2, '0')},${String(ms % 1000).padStart(3, '0')}`;
}

const srt = table.cues
  .map((cue, i) => `${i + 1}\n${clock(cue.start)} --> ${clock(cue.end)}\n${cue.text}\n`)
  .join('\n');

function cutsOf(kind: 'edge' | 'plain'): Cut[] {
  if (kind === 'plain') {
    return table.versions.plain.map((p) => passage(p.name, p.cue, p.cue, table.cues[p.cue - 1]!.text, { name: p.name }));
  }
  return table.versions.edge.map((p, i) =>
    passage(`e${i}`, 1, 1, 'harbour', { name: p.name, manualStart: sourceSeconds(p.start), manualEnd: sourceSeconds(p.end) }),
  );
}

interface Recording {
  project: OpenProject;
  recordingRate: Rational;
  recordingFrames: number;
  /** How long the recording lasts: its pictures, or its sound where that runs on. */
  seconds: Rational;
}

function projectFor(c: Table['cases'][number]): Recording {
  const recording = table.recordings[c.recording]!;
  const recordingRate = fraction(recording.rate);
  const seconds = recording.seconds === undefined ? div(rational(recording.frames), recordingRate) : fraction(recording.seconds);
  const duration = number(seconds);
  const base = exportDocument();
  const document: ProjectDocument = {
    ...base,
    sourceMediaPath: '/media/Take #2 é.mov',
    sourceMedia: {
      ...base.sourceMedia!,
      path: '/media/Take #2 é.mov',
      durationSeconds: duration,
      fps: number(recordingRate),
      frameCount: recording.frames,
    },
    exportSettings: { ...base.exportSettings, fps: number(fraction(c.exportRate)), sourcePath: '/media/Take #2 é.mov', sourceDuration: String(duration) },
    plans: [version('v1', cutsOf(c.version))],
    resolveOrigin: { projectId: 'resolve-project' },
  };
  return { project: { ...openProjectOf(document), srtText: srt }, recordingRate, recordingFrames: recording.frames, seconds };
}

function attributeTime(text: string): Rational {
  return fraction(text.replace(/s$/, ''));
}

function fcp7Frames(xml: string): { frames: [number, number][]; length: number } {
  const doc = new DOMParser().parseFromString(xml, 'application/xml');
  const clips = [...doc.querySelectorAll('video > track > clipitem')];
  const frames = clips.map((clip) => [Number(clip.querySelector(':scope > in')!.textContent), Number(clip.querySelector(':scope > out')!.textContent)] as [number, number]);
  return { frames, length: Number(doc.querySelector('sequence > duration')!.textContent) };
}

function fcpxmlFrame(xml: string): Rational {
  const doc = new DOMParser().parseFromString(xml, 'application/xml');
  return attributeTime(doc.querySelector('format')!.getAttribute('frameDuration')!);
}

function fcpxmlFrames(xml: string): { frames: [number, number][]; length: number } {
  const doc = new DOMParser().parseFromString(xml, 'application/xml');
  const frame = fcpxmlFrame(xml);
  const whole = (value: Rational) => {
    const frames = div(value, frame);
    expect(frames.d).toBe(1n);
    return Number(frames.n);
  };
  const frames = [...doc.querySelectorAll('asset-clip')].map((clip) => {
    const first = whole(attributeTime(clip.getAttribute('start')!));
    return [first, first + whole(attributeTime(clip.getAttribute('duration')!))] as [number, number];
  });
  return { frames, length: frames.reduce((sum, [s, e]) => sum + e - s, 0) };
}

// The frames a passage names on a grid other than the export rate's (Premiere's and Final
// Cut's own clip rate): the frame nearest each edge, at least one, within the recording.
function onGrid(frames: [number, number][], exportGrid: Rational, grid: Rational, last: number): [number, number][] {
  return frames.map(([s, e]) => {
    const start = Number(roundHalfUp(mul(div(rational(s), exportGrid), grid)));
    const end = Math.max(start + 1, Number(roundHalfUp(mul(div(rational(e), exportGrid), grid))));
    return [start, Math.min(last, end)];
  });
}

const exportGridOf = (rate: string): Rational => {
  const exact = fraction(rate);
  for (const ntsc of [rational(24000, 1001), rational(30000, 1001), rational(60000, 1001)]) {
    if (Math.abs(number(exact) - number(ntsc)) <= 0.01) return ntsc;
  }
  return exact;
};

describe('every output names the same frames of every passage', () => {
  it.each(table.cases.map((c) => ({ ...c, label: `${c.version} version of a ${c.recording} recording at ${c.exportRate}` })))(
    '$label',
    async (c) => {
      const { project, recordingRate, recordingFrames, seconds } = projectFor(c);
      const grid = exportGridOf(c.exportRate);
      // The table itself: the last frame of every passage starts before the last picture ends.
      for (const [, end] of c.frames) {
        expect(compare(div(rational(end - 1), grid), div(rational(recordingFrames), recordingRate))).toBe(-1);
      }
      const { shell, context } = exportPage(project);
      shell.answer('resolve_stage_story', null);
      const run = async (format: 'xml' | 'video' | 'audio', editingApp: 'premiere' | 'final-cut' = 'premiere') =>
        runExport(context, { versionId: 'v1', format, editingApp, location: '/picked', openAfterExport: false });

      await run('xml', 'premiere');
      await run('xml', 'final-cut');
      await run('video');
      await run('audio');
      expect(context.store.get().toast).toBe('Export ready.');
      const [fcp7, fcpxml] = shell.callsOf('plugin:fs|write_text_file').map((call) => String(call.args.text));
      expect(fcp7Frames(fcp7!)).toEqual({ frames: c.frames, length: c.storyFrames });
      expect(fcpxmlFrames(fcpxml!)).toEqual({ frames: c.frames, length: c.storyFrames });
      // Its frames are those of the export grid, so its edges stay on the recording's frames however long it runs.
      expect(div(rational(1), fcpxmlFrame(fcpxml!))).toEqual(grid);

      // The render requests: frames of the export grid, seconds on their boundaries.
      const [video] = shell.callsOf('render_video');
      const videoRanges = video!.args.ranges as { start: number; end: number; startFrame: number; endFrame: number }[];
      expect(videoRanges.map((r) => [r.startFrame, r.endFrame])).toEqual(c.frames);
      expect(video!.args.fps).toBe(number(fraction(c.exportRate)));
      const [audio] = shell.callsOf('render_audio');
      const samples = (seconds: number) => Math.round(seconds * 48000);
      const expectedSamples = c.frames.map(([s, e]) => [s, e].map((f) => Number(roundHalfUp(mul(div(rational(f), grid), rational(48000))))));
      expect((audio!.args.ranges as { start: number; end: number }[]).map((r) => [samples(r.start), samples(r.end)])).toEqual(expectedSamples);

      // Resolve imports the staged Final Cut Pro 7 XML.
      const plan = project.document.plans[0]!;
      await sendToResolve(context, plan);
      const [staged] = shell.callsOf('resolve_stage_story');
      expect(fcp7Frames((staged!.args.story as { xml: string }).xml)).toEqual({ frames: c.frames, length: c.storyFrames });

      // Premiere and the Final Cut card count frames at the clip's own rate.
      const clipFrames = onGrid(c.frames, grid, recordingRate, recordingFrames);
      const ranges = sourceRangesFor(plan, { document: project.document, cues: parseSrtCues(srt) });
      const ticksPerFrame = (PREMIERE_TICKS * recordingRate.d) / recordingRate.n;
      const story = buildPremiereStory(
        {
          projectId: 'p', projectPath: '/p.prproj', projectName: 'P', itemId: 'i', name: 'Take', mediaPath: '/media/Take #2 é.mov',
          durationTicks: String((PREMIERE_TICKS * seconds.n) / seconds.d), startTicks: '0', ticksPerFrame: String(ticksPerFrame),
        },
        'v1', 'Story', ranges, null, 'pending-job',
      );
      expect(story.ranges.map((r) => [r.startFrame, r.endFrame])).toEqual(clipFrames);

      const frameDuration = `${recordingRate.d}/${recordingRate.n}s`;
      const assetDuration = number(seconds);
      const origin: FinalCutOrigin = {
        name: 'Take', path: '/media/Take #2 é.mov', assetId: 'r9', frameDuration, assetStart: 0, assetStartTime: '0s',
        assetDuration, rangeStart: 0, rangeDuration: assetDuration, width: 1920, height: 1080, audioChannels: 2, audioSources: 1, xml: '',
      };
      const card = writeFcpxml(ranges, project.document.exportSettings, 'Story', origin, true);
      expect(fcpxmlFrames(card).frames).toEqual(clipFrames);
    },
  );
});
