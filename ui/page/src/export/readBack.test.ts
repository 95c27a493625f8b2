// The files an export writes, read back by tools we did not write: ffprobe for the
// captions, Python's csv module for the marker list, xmllint for both XML forms.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import type { ExportFormat } from '../core';
import { dtdErrors } from '../finalCut/testSupport';
import { XmlFile } from '../model/testSupport/xmllint';
import type { EditingApp } from './names';
import { runExport } from './run';
import { exportPage } from './testSupport';

const FRAME = 1 / 25;
const folder = mkdtempSync(join(tmpdir(), 'exports-'));

async function exported(format: ExportFormat, editingApp: EditingApp = 'premiere'): Promise<string> {
  const { shell, context } = exportPage();
  await runExport(context, { versionId: 'v1', format, editingApp, location: '/picked', openAfterExport: false });
  const [write] = shell.callsOf('plugin:fs|write_text_file');
  if (!write) throw new Error(`nothing written: ${context.store.get().toast}`);
  return String(write.args.text);
}

function onDisk(name: string, text: string): string {
  const path = join(folder, name);
  writeFileSync(path, text, 'utf8');
  return path;
}

// The story: the sale (17.8 to 22.2 s of the recording with the cut padding) plays from 0 s,
// the garage and the doubt, merged into one range (9.8 to 18.2 s), from 4.4 s.
describe('captions read by ffprobe', () => {
  let packets: { start: number; end: number }[] = [];
  beforeAll(async () => {
    const path = onDisk('story.srt', await exported('captions'));
    const probed = JSON.parse(
      execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'packet=pts_time,duration_time', '-of', 'json', `file:${path}`], {
        encoding: 'utf8',
      }),
    ) as { packets: { pts_time: string; duration_time: string }[] };
    packets = probed.packets.map((packet) => ({
      start: Number(packet.pts_time),
      end: Number(packet.pts_time) + Number(packet.duration_time),
    }));
  });

  it('has each cue cut to its range at story times, within a frame, the label-only cue left out', () => {
    const expected = [
      [0.2, 2.2], // "We sold the "first" one", inside the sale's range
      [2.2, 4.2], // "Then the orders came."
      [4.6, 6.6], // the garage
      [6.6, 8.6],
      [8.6, 10.6], // "Speaker 2:" alone (10.6 to 12.6) gives nothing
      [12.6, 12.8], // the first 0.2 s of the sale again, at the end of the merged range
    ];
    expect(packets).toHaveLength(expected.length);
    packets.forEach((packet, i) => {
      expect(Math.abs(packet.start - expected[i]![0]!)).toBeLessThan(FRAME);
      expect(Math.abs(packet.end - expected[i]![1]!)).toBeLessThan(FRAME);
    });
  });
});

describe('the marker list read by Python’s csv module', () => {
  it('gives the header and one row per merged passage, quotes and commas intact', async () => {
    const path = onDisk('markers.csv', await exported('csv'));
    const rows = JSON.parse(
      execFileSync('python3', ['-c', 'import csv, json, sys; print(json.dumps(list(csv.reader(open(sys.argv[1], newline="")))))', path], {
        encoding: 'utf8',
      }),
    ) as string[][];
    expect(rows).toEqual([
      ['Order', 'Label', 'Sequence start', 'Sequence end', 'Duration', 'Transcript quote', 'Story note'],
      ['1', 'Passage sale', '00:00:18:00', '00:00:22:00', '00:00:04.000', 'We sold the "first" one, at a loss. Then the orders came.', 'The turn.'],
      [
        '2',
        'Passage garage',
        '00:00:10:00',
        '00:00:18:00',
        '00:00:08.000',
        'We started in a garage. Nobody believed it would work. Honestly, neither did I.',
        'Garage to first sale.',
      ],
    ]);
  });
});

describe('XML read by xmllint', () => {
  it('for Premiere Pro is well-formed Final Cut Pro 7 XML with the two ranges in story order', async () => {
    const file = new XmlFile(await exported('xml', 'premiere'));
    expect(file.wellFormedErrors()).toBe('');
    expect(file.numbers('//video/track/clipitem/in/text()')).toEqual([445, 245]);
    expect(file.numbers('//video/track/clipitem/out/text()')).toEqual([555, 455]);
    expect(file.value('//file/pathurl')).toBe('file://localhost/media/Harbour%20talk.mov');
  });

  it('for DaVinci Resolve is the same document as for Premiere Pro', async () => {
    expect(await exported('xml', 'davinci-resolve')).toBe(await exported('xml', 'premiere'));
  });

  it('for Final Cut Pro is valid against the FCPXML 1.10 DTD', async () => {
    const text = await exported('xml', 'final-cut');
    expect(dtdErrors(text)).toBe('');
    expect(text).toContain('Harbour Talk — Story v1');
  });
});
