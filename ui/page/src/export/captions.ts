// Captions in story order: the transcript's cues cut to each source range and moved to
// where that range plays in the story, as SubRip text.
import { formatSrtTime, type Cue, type SourceRange } from '../model';

// A speaker label where a word starts: "Speaker 2:", "spreker 10 :" (the Dutch form the
// speech tool also writes). A label without digits is ordinary text and stays.
const SPEAKER_LABEL = /(?<=^|\s)(?:speaker|spreker)\s*\d+\s*:\s*/giu;

/** The text without speaker labels, white space runs made one space, trimmed. */
export function stripSpeakerLabels(text: string): string {
  return text.replace(SPEAKER_LABEL, ' ').replace(/\s+/gu, ' ').trim();
}

type CaptionRange = Pick<SourceRange, 'sourceStart' | 'sourceEnd' | 'outputStart'>;

/**
 * One caption for each part of a cue inside a range, timed in the story. A cue that spans
 * two ranges gives a caption in each; a cue that is nothing but a speaker label gives none
 * and takes no number.
 */
export function writeCutOrderSrt(ranges: readonly CaptionRange[], cues: readonly Pick<Cue, 'start' | 'end' | 'text'>[]): string {
  const blocks: string[] = [];
  for (const range of ranges) {
    const { sourceStart: start, sourceEnd: end, outputStart: output } = range;
    for (const cue of cues) {
      if (!(cue.end > start && cue.start < end)) continue;
      const text = stripSpeakerLabels(cue.text);
      if (text === '') continue;
      const from = Math.max(cue.start, start);
      const to = Math.min(cue.end, end);
      const times = `${formatSrtTime(output + from - start)} --> ${formatSrtTime(output + to - start)}`;
      blocks.push(`${blocks.length + 1}\n${times}\n${text}`);
    }
  }
  return blocks.length === 0 ? '' : `${blocks.join('\n\n')}\n`;
}
