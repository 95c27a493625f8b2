// The reason that "story_failed" reports: a coarse category, never the error's text.

export type StoryFailureReason = 'access' | 'request-size' | 'timeout' | 'service';

export function storyFailureReason(error: unknown): StoryFailureReason {
  const text = (error instanceof Error ? error.message : typeof error === 'string' ? error : String(error)).toLowerCase();
  if (text.includes('access') || text.includes('terms')) return 'access';
  if (text.includes('large') || text.includes('shorten')) return 'request-size';
  if (text.includes('longer than expected')) return 'timeout';
  return 'service';
}
