// Deterministic stories: the same request always gives the same story, built only from
// the request's own cues (or, for a refinement, from the trace this service gave out).

export const RUNNING_STEPS = ['Mapping the interview', 'Choosing passages', 'Assembling Version 1', 'Reviewing the story'];

const TRACE_SOURCE = 'orvane-story-service-stand-in';

function firstWords(textValue, count) {
  const words = textValue.trim().split(/\s+/).filter(Boolean);
  return words.slice(0, count).join(' ') + (words.length > count ? '…' : '');
}

function passageFrom(cues, index) {
  const first = cues[0];
  const last = cues[cues.length - 1];
  return {
    name: `Passage ${index + 1}: ${firstWords(first.text, 5)}`,
    startCueId: first.id,
    endCueId: last.id,
    quote: cues.map((cue) => cue.text).join(' '),
    confidence: Math.round((0.9 - 0.1 * index) * 100) / 100,
    notes: cues.length > 1 ? `Runs over ${cues.length} transcript lines.` : 'One transcript line.',
  };
}

function resultFrom(passages, { title, rationale, clientJobId, refinements }) {
  return {
    answerFound: passages.length > 0,
    title,
    rationale,
    storyBeats: passages.map((passage, index) => ({
      beat: index === 0 ? 'Opening' : index === passages.length - 1 ? 'Close' : 'Development',
      startCueId: passage.startCueId,
      endCueId: passage.endCueId,
    })),
    cuts: passages,
    editorialTrace: {
      source: TRACE_SOURCE,
      clientJobId,
      refinements,
      passages: passages.map(({ name, startCueId, endCueId, quote }) => ({ name, startCueId, endCueId, quote })),
    },
    editorialConfidence: { overall: passages.length > 0 ? 0.8 : 0, passages: passages.map((passage) => passage.confidence) },
  };
}

/**
 * A new story: up to three passages spread over the transcript, each one or two lines
 * long, in transcript order, with gaps between them so that none touches the next.
 */
export function newStory(request) {
  const cues = request.cues;
  const count = Math.min(3, Math.ceil(cues.length / 3));
  const passages = [];
  for (let index = 0; index < count; index += 1) {
    const from = Math.floor((index * cues.length) / count);
    const groupEnd = Math.floor(((index + 1) * cues.length) / count);
    const span = groupEnd - from >= 3 ? 2 : 1;
    passages.push(passageFrom(cues.slice(from, from + span), index));
  }
  return resultFrom(passages, {
    title: passages.length > 0 ? `Story in ${passages.length} passages` : 'No story found',
    rationale:
      passages.length > 0
        ? `Built from ${cues.length} transcript lines, keeping ${passages.length} passages in transcript order.`
        : 'The transcript holds no lines to build a story from.',
    clientJobId: request.clientJobId,
    refinements: 0,
  });
}

/** A refinement: the traced passages without the last one (a single passage stays). */
export function refinedStory(request) {
  const trace = request.trace;
  const valid =
    typeof trace === 'object' &&
    trace !== null &&
    trace.source === TRACE_SOURCE &&
    Array.isArray(trace.passages) &&
    trace.passages.every(
      (passage) =>
        typeof passage?.startCueId === 'string' && typeof passage?.endCueId === 'string' && typeof passage?.quote === 'string',
    );
  if (!valid) return undefined;
  const kept = trace.passages.length > 1 ? trace.passages.slice(0, -1) : trace.passages;
  const passages = kept.map((passage, index) => ({
    name: typeof passage.name === 'string' ? passage.name : `Passage ${index + 1}`,
    startCueId: passage.startCueId,
    endCueId: passage.endCueId,
    quote: passage.quote,
    confidence: Math.round((0.85 - 0.1 * index) * 100) / 100,
    notes: `Refined: ${request.reason}`,
  }));
  return resultFrom(passages, {
    title: `Refined story in ${passages.length} passages`,
    rationale: `Kept ${passages.length} of ${trace.passages.length} passages.`,
    clientJobId: request.clientJobId,
    refinements: (Number.isInteger(trace.refinements) ? trace.refinements : 0) + 1,
  });
}

/** The status a job shows at its `read`-th status read (counted from 1). */
export function jobStatus(job, read) {
  const { kind, runningReads, progress } = job.scenario;
  const stillRunning = kind === 'never-finish' || read <= runningReads;
  if (stillRunning) {
    if (kind === 'complete-without-result') return { status: 'complete' };
    const step = Math.min(RUNNING_STEPS.length - 1, Math.floor(((read - 1) * RUNNING_STEPS.length) / Math.max(1, runningReads)));
    const status = { status: 'running', error: RUNNING_STEPS[step] };
    if (progress) status.progress = `${Math.min(99, Math.round((100 * read) / (runningReads + 1)))}%`;
    return status;
  }
  switch (kind) {
    case 'fail':
      return { status: 'failed', error: job.scenario.error ?? 'The story service could not finish this edit.' };
    case 'cancel':
      return { status: 'cancelled', error: job.scenario.error ?? 'This story job was cancelled on the service.' };
    default:
      return { status: 'complete', result: job.result };
  }
}
