import { describe, expect, it } from 'vitest';
import { storyFailureReason } from './failureReason';
import { JOB_NOT_FINISHED_TEXT, JOB_TIMEOUT_TEXT } from './jobs';
import { SERVICE_FALLBACK_TEXT } from './request';

describe('storyFailureReason', () => {
  it.each([
    [new Error(JOB_TIMEOUT_TEXT), 'timeout'],
    [new Error('This transcript is too LARGE for one request.'), 'request-size'],
    [new Error('Please shorten the transcript.'), 'request-size'],
    [new Error('No access: the request is too large.'), 'access'],
    ['You must accept the Terms first.', 'access'],
    [new Error(JOB_NOT_FINISHED_TEXT), 'service'],
    [new Error(SERVICE_FALLBACK_TEXT), 'service'],
    [{ code: 500 }, 'service'],
    [undefined, 'service'],
  ])('%j gives %s', (error, reason) => {
    expect(storyFailureReason(error)).toBe(reason);
  });
});
