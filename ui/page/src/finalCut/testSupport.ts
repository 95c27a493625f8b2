// Final Cut Pro XML for tests: small clip documents built from parts, and validation of a
// document against Final Cut's own FCPXML 1.10 DTD with libxml2's xmllint.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { FinalCutOrigin } from './origin';
import { parseFcpxmlClip } from './readClip';

/** The checkout's root: the first folder above this file that holds the page. */
function repositoryRoot(): string {
  let folder = dirname(fileURLToPath(import.meta.url));
  while (!existsSync(join(folder, 'ui', 'page', 'package.json'))) {
    const parent = dirname(folder);
    if (parent === folder) throw new Error('the checkout holding ui/page was not found');
    folder = parent;
  }
  return folder;
}

/** Outside test data lives beside the checkout, whatever folder the tests run in. */
export const FCPXML_DTD = join(repositoryRoot(), '..', 'shared', 'fixtures', 'fcpxml', 'FCPXMLv1_10.dtd');

/** xmllint's complaints about the document against the DTD, or the empty text when it is valid. */
export function dtdErrors(text: string): string {
  if (!existsSync(FCPXML_DTD)) throw new Error(`missing ${FCPXML_DTD}`);
  const file = join(mkdtempSync(join(tmpdir(), 'fcpxml-')), 'document.fcpxml');
  writeFileSync(file, text, 'utf8');
  const result = spawnSync('xmllint', ['--noout', '--nonet', '--dtdvalid', FCPXML_DTD, file], { encoding: 'utf8' });
  if (result.error) throw result.error;
  return result.status === 0 ? '' : result.stderr || `xmllint exited with ${result.status}`;
}

/** Attribute values over a default set; null removes the attribute. */
export type Attributes = Record<string, string | null>;

export interface ClipParts {
  /** What stands between the XML declaration and the fcpxml element. */
  head?: string;
  version?: string;
  format?: Attributes;
  asset?: Attributes;
  clip?: Attributes;
  /** The media representations inside the asset. */
  mediaReps?: string;
  /** The clip's content. */
  clipContent?: string;
  /** More elements inside resources, after the asset. */
  moreResources?: string;
  /** More elements inside the event, after the clip. */
  moreInEvent?: string;
}

function attributeText(defaults: Attributes, overrides: Attributes = {}): string {
  return Object.entries({ ...defaults, ...overrides })
    .filter((pair): pair is [string, string] => pair[1] !== null)
    .map(([name, value]) => ` ${name}="${value}"`)
    .join('');
}

export const CLIP_MEDIA_PATH = '/Volumes/Media/Harbour interview.mov';

/**
 * A browser clip as Final Cut offers it: an hour-long 25 fps recording with stereo sound,
 * of which the clip takes 20 minutes from the 10th; the parts replace what they name.
 */
export function clipDocument(parts: ClipParts = {}): string {
  const format = attributeText(
    { id: 'r1', name: 'FFVideoFormat1080p25', frameDuration: '100/2500s', width: '1920', height: '1080', colorSpace: '1-1-1 (Rec. 709)' },
    parts.format,
  );
  const asset = attributeText(
    {
      id: 'r2',
      name: 'Harbour interview',
      uid: '6A1F0C2E9B7D4E55A0C3F1B2D4E6A8C0',
      start: '0s',
      duration: '3600s',
      hasVideo: '1',
      format: 'r1',
      hasAudio: '1',
      videoSources: '1',
      audioSources: '1',
      audioChannels: '2',
      audioRate: '48000',
    },
    parts.asset,
  );
  const clip = attributeText(
    { ref: 'r2', offset: '0s', name: 'Harbour interview A', start: '600s', duration: '1200s', format: 'r1', tcFormat: 'NDF', audioRole: 'dialogue' },
    parts.clip,
  );
  const mediaReps = parts.mediaReps ?? '<media-rep kind="original-media" src="file:///Volumes/Media/Harbour%20interview.mov"/>';
  const content =
    parts.clipContent ?? '\n      <marker start="900s" duration="1/25s" value="Good answer"/>\n      <keyword start="600s" duration="1200s" value="Interview"/>\n    ';
  return `<?xml version="1.0" encoding="UTF-8"?>
${parts.head ?? '<!DOCTYPE fcpxml>\n'}
<fcpxml version="${parts.version ?? '1.10'}">
  <resources>
    <format${format}/>
    <asset${asset}>
      ${mediaReps}
    </asset>${parts.moreResources ?? ''}
  </resources>
  <event name="Interviews">
    <asset-clip${clip}>${content}</asset-clip>${parts.moreInEvent ?? ''}
  </event>
</fcpxml>
`;
}

/** The clip of `clipDocument()` as a project made from it keeps it, with the members given replaced. */
export function storedClip(members: Partial<FinalCutOrigin> = {}): FinalCutOrigin {
  return { ...parseFcpxmlClip(clipDocument()), ...members };
}
