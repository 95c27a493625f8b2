import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SERVICE_BASE_URL, jobEndpoint, serviceRequest, serviceUrl, SERVICE_FALLBACK_TEXT } from './request';
import { scriptFetch } from './scriptedFetch';

afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe('service addresses', () => {
  it.each([
    ['http://127.0.0.1:4000', 'http://127.0.0.1:4000/api/v1/jobs'],
    ['http://127.0.0.1:4000/', 'http://127.0.0.1:4000/api/v1/jobs'],
    ['https://host.test/base/', 'https://host.test/base/api/v1/jobs'],
    ['', `${DEFAULT_SERVICE_BASE_URL}/api/v1/jobs`],
  ])('base %j gives one slash before api/v1/', (base, expected) => {
    vi.stubEnv('VITE_ORVANE_SERVICE_URL', base);
    expect(serviceUrl('jobs')).toBe(expected);
  });

  it('a job id cannot leave its path segment', () => {
    expect(jobEndpoint('../session?x=1#y')).toBe('jobs/..%2Fsession%3Fx%3D1%23y');
  });
});

describe('serviceRequest', () => {
  it.each([
    { name: 'a JSON answer', status: 200, body: { jobId: 'j1' }, outcome: { value: { jobId: 'j1' } } },
    { name: 'a 2xx answer that is not JSON', status: 200, body: 'OK', outcome: { value: {} } },
    { name: 'an error member', status: 401, body: { error: 'No access to the story service.' }, outcome: { error: 'No access to the story service.' } },
    { name: 'a failing body that is not JSON', status: 502, body: '<html>Bad gateway</html>', outcome: { error: SERVICE_FALLBACK_TEXT } },
    { name: 'an empty error member', status: 500, body: { error: '' }, outcome: { error: SERVICE_FALLBACK_TEXT } },
    { name: 'an error member that is not text', status: 400, body: { error: { code: 7 } }, outcome: { error: SERVICE_FALLBACK_TEXT } },
    { name: 'a 3xx status', status: 300, body: { error: 'Choose another address.' }, outcome: { error: 'Choose another address.' } },
  ])('$name', async ({ status, body, outcome }) => {
    scriptFetch([{ status, body }]);
    const answer = serviceRequest('jobs');
    if ('value' in outcome) await expect(answer).resolves.toEqual(outcome.value);
    else await expect(answer).rejects.toThrow(new Error(outcome.error));
  });

  it('a request that cannot be sent fails with the engine’s own text', async () => {
    scriptFetch([{ networkError: 'Load failed' }]);
    await expect(serviceRequest('jobs')).rejects.toThrow('Load failed');
  });

  it('sends JSON with the bearer token only when one is given', async () => {
    vi.stubEnv('VITE_ORVANE_SERVICE_URL', 'http://127.0.0.1:9/');
    const { calls } = scriptFetch([{ body: {} }]);
    await serviceRequest('jobs', { method: 'POST', body: '{"a":1}' }, 'tok-1');
    await serviceRequest('jobs/x');
    expect(calls).toEqual([
      {
        url: 'http://127.0.0.1:9/api/v1/jobs',
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: 'Bearer tok-1' },
        body: '{"a":1}',
      },
      { url: 'http://127.0.0.1:9/api/v1/jobs/x', method: 'GET', headers: { 'Content-Type': 'application/json' }, body: undefined },
    ]);
  });
});
