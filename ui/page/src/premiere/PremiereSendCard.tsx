// "Send to Premiere" for one version of a project that came from Premiere: the story is
// built in the clip's frames, named by its content, stored for the panel, and Premiere is
// brought up; the panel's receipt for the last send then speaks in the status line. The
// card's message and last job id live only while the card is shown.
import { useState } from 'react';
import { usePage } from '../core';
import { errorWithName } from '../shell';
import type { JsonValue } from '../model';
import { openPremiere, sendPremiereStory } from './commands';
import { buildPremiereStory, type StoryPassage } from './messages';
import type { PremiereReceipt, PremiereStatus } from './status';
import { PENDING_JOB_ID, storyJobId } from './storyJobId';

export const SEND_LABEL = 'Send to Premiere';
export const SENDING_LABEL = 'Sending…';
export const BEFORE_SEND_TEXT = 'Open the connected Premiere panel to send this version.';
export const SENT_READY_TEXT = 'Sent. Premiere is ready for you to create the rough-cut sequence.';
export const SENT_OPEN_PREMIERE_TEXT = 'Sent. Open Premiere to create the rough-cut sequence.';
export const CONFIRMED_TEXT = 'Premiere confirmed that the sequence was created and saved.';
export const CHECK_PANEL_TEXT = 'Check the Premiere panel.';

/** What the panel said of a job, once it has written its receipt. */
export function receiptText(receipt: PremiereReceipt): string {
  const state = typeof receipt.state === 'string' ? receipt.state : '';
  if (state === 'complete') return CONFIRMED_TEXT;
  const message = typeof receipt.message === 'string' && receipt.message !== '' ? receipt.message : CHECK_PANEL_TEXT;
  return `${state}: ${message}`;
}

export interface PremiereSendCardProps {
  /** The project's `premiereSource`. */
  source: Record<string, JsonValue>;
  versionId: string;
  /** The story's title: the project name, " — " and the version title. */
  title: string;
  ranges: readonly StoryPassage[];
  /** The audio stream the interview was transcribed from, or null. */
  audioStream: number | null;
  /** Story work runs, the version is being prepared, or a passage fails its transcript check. */
  blocked: boolean;
  status: PremiereStatus | null;
}

export function PremiereSendCard({ source, versionId, title, ranges, audioStream, blocked, status }: PremiereSendCardProps) {
  const context = usePage();
  const [sending, setSending] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [lastJobId, setLastJobId] = useState<string | null>(null);

  const send = async () => {
    setSending(true);
    try {
      const story = buildPremiereStory(source, versionId, title, ranges, audioStream, PENDING_JOB_ID, context.fresh.now());
      const jobId = await storyJobId(story);
      setLastJobId(jobId);
      await sendPremiereStory(context.shell, { ...story, jobId });
      try {
        await openPremiere(context.shell);
        setMessage(SENT_READY_TEXT);
      } catch {
        setMessage(SENT_OPEN_PREMIERE_TEXT);
      }
    } catch (error) {
      // A command's text as it comes; the page's own checks behind "Error: ".
      setMessage(errorWithName(error));
    } finally {
      setSending(false);
    }
  };

  const receipt = lastJobId === null ? undefined : status?.receipts.find((listed) => listed.jobId === lastJobId);
  const line = receipt ? receiptText(receipt) : (message ?? BEFORE_SEND_TEXT);
  const disabled = blocked || sending || status?.state !== 'Connected' || !context.shell.insideShell;
  return (
    <section className="premiere-handoff" data-testid="premiere-handoff">
      <h3>Send to Premiere</h3>
      <p>
        {`${ranges.length} editable selections → ${String(source.projectName ?? '')}. Creates a separate sequence and preserves source audio channels.`}
      </p>
      <button type="button" className="primary" disabled={disabled} onClick={() => void send()}>
        {sending ? SENDING_LABEL : SEND_LABEL}
      </button>
      <p role="status">{line}</p>
    </section>
  );
}
