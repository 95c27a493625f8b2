// A story's job id comes from its content: the same version with the same passages, title,
// audio selection and source always gets the same id, whenever it is sent, and any change
// gives another. The panel and the native side rely on that to tell a resend from a new job.
import type { PremiereStory } from './messages';

/** Satisfies the job id rule while the story is built, before its own id is known. */
export const PENDING_JOB_ID = 'pending-job';

/** The message without `jobId` and `createdAt`, as compact JSON with the members in message order. */
export function storyDigestText(story: PremiereStory): string {
  const { protocol, kind, source, versionId, title, audio, ranges } = story;
  return JSON.stringify({ protocol, kind, source, versionId, title, audio, ranges });
}

/** "story-" and the SHA-256 of the story's digest text (UTF-8) in lower-case hexadecimal. */
export async function storyJobId(story: PremiereStory): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(storyDigestText(story)));
  const hex = Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
  return `story-${hex}`;
}
