import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { systemFreshness, type Freshness } from '../core';
import { memoryStorage } from '../core/testSupport';
import type { ServiceCredential } from './credential';
import { SERVICE_FALLBACK_TEXT } from './request';
import { deferred, scriptFetch } from './scriptedFetch';
import {
  changeSharingChoice,
  flushUsageEvents,
  readUsageQueue,
  recordUsageEvent,
  USAGE_QUEUE_KEY,
  writeUsageQueue,
  type UsageEvent,
} from './usage';

const sharing: ServiceCredential = { token: 'tok-1', analyticsConsent: true };
const notSharing: ServiceCredential = { token: 'tok-1', analyticsConsent: false };

function queuedEvents(count: number, from = 1): UsageEvent[] {
  return Array.from({ length: count }, (_, index) => ({
    id: `e${from + index}`,
    name: 'export_started',
    at: '2026-01-01T00:00:00.000Z',
    data: { exportKind: 'csv', passageCount: 1 },
  }));
}

const ids = (events: UsageEvent[]) => events.map((event) => event.id);
const sentIds = (body: string | undefined) => ids((JSON.parse(body ?? '{}') as { events: UsageEvent[] }).events);

let storage: Storage;
let page: { storage: Storage; fresh: Freshness };

beforeEach(() => {
  storage = memoryStorage();
  page = { storage, fresh: systemFreshness };
  vi.stubEnv('VITE_ORVANE_SERVICE_URL', 'http://127.0.0.1:9');
});
afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe('readUsageQueue', () => {
  it.each([
    ['an absent key', null, []],
    ['text that does not parse', '[{"id":', []],
    ['a value that is not a list', '{"events":[]}', []],
    ['entries that are not events', JSON.stringify([1, null, { id: 'x' }, ...queuedEvents(1)]), ['e1']],
    ['more than 100 entries', JSON.stringify(queuedEvents(130)), ids(queuedEvents(100, 31))],
  ])('%s', (_name, stored, expected) => {
    if (stored !== null) storage.setItem(USAGE_QUEUE_KEY, stored);
    expect(ids(readUsageQueue(storage))).toEqual(expected);
  });
});

describe('recordUsageEvent', () => {
  it.each([
    ['no credential', null],
    ['a credential that does not share', notSharing],
  ])('with %s stores and sends nothing, and leaves an earlier queue unsent', async (_name, credential) => {
    const { calls } = scriptFetch([{ body: {} }]);
    writeUsageQueue(storage, queuedEvents(3));
    recordUsageEvent(page, credential, 'platform_selected', { platform: 'premiere' });
    await flushUsageEvents(storage, credential);
    expect(ids(readUsageQueue(storage))).toEqual(['e1', 'e2', 'e3']);
    expect(calls).toHaveLength(0);
  });

  it('queues the event with its members in order and sends it', async () => {
    const { calls } = scriptFetch([{ body: {} }]);
    recordUsageEvent(page, sharing, 'transcription_failed', { durationMs: 1200, reason: 'model', exitStatus: 3 });
    const [queued] = readUsageQueue(storage);
    expect(Object.keys(queued ?? {})).toEqual(['id', 'name', 'at', 'data']);
    expect(queued?.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(queued?.at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(JSON.stringify(queued?.data)).toBe('{"durationMs":1200,"reason":"model","exitStatus":3}');
    await vi.waitFor(() => expect(readUsageQueue(storage)).toEqual([]));
    expect(calls[0]).toMatchObject({ url: 'http://127.0.0.1:9/api/v1/telemetry', method: 'POST' });
    expect(sentIds(calls[0]?.body)).toEqual([queued?.id]);
  });

  it('the 101st queued event drops the oldest', async () => {
    const { calls } = scriptFetch([{ status: 503, body: {} }]);
    writeUsageQueue(storage, queuedEvents(100));
    recordUsageEvent(page, sharing, 'platform_selected', { platform: 'recording' });
    const queue = readUsageQueue(storage);
    expect(queue).toHaveLength(100);
    expect(queue[0]?.id).toBe('e2');
    expect(queue[99]?.name).toBe('platform_selected');
    await vi.waitFor(() => expect(calls).toHaveLength(1));
  });

  it('never fails its caller, and sends nothing, when page storage refuses the write', async () => {
    const { calls } = scriptFetch([{ body: {} }]);
    writeUsageQueue(storage, queuedEvents(3));
    storage.setItem = () => {
      throw new DOMException('quota', 'QuotaExceededError');
    };
    expect(() => recordUsageEvent(page, sharing, 'platform_selected', { platform: 'premiere' })).not.toThrow();
    await new Promise((settled) => setTimeout(settled, 0));
    expect(calls).toHaveLength(0);
    expect(ids(readUsageQueue(storage))).toEqual(['e1', 'e2', 'e3']);
  });
});

describe('flushUsageEvents', () => {
  it('sends the oldest 40 of 55 and keeps the other 15 plus events recorded meanwhile', async () => {
    const answer = deferred();
    const { calls } = scriptFetch([{ body: {}, hold: answer.promise }]);
    writeUsageQueue(storage, queuedEvents(55));
    const flush = flushUsageEvents(storage, sharing);
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    writeUsageQueue(storage, [...readUsageQueue(storage), ...queuedEvents(1, 900)]);
    answer.resolve();
    await flush;
    expect(sentIds(calls[0]?.body)).toEqual(ids(queuedEvents(40)));
    expect(ids(readUsageQueue(storage))).toEqual([...ids(queuedEvents(15, 41)), 'e900']);
  });

  it.each([
    ['an HTTP error', { status: 500, body: { error: 'Down.' } }],
    ['a request that cannot be sent', { networkError: 'Load failed' }],
  ])('after %s the queue stays as it was', async (_name, failure) => {
    scriptFetch([failure]);
    writeUsageQueue(storage, queuedEvents(55));
    await expect(flushUsageEvents(storage, sharing)).resolves.toBeUndefined();
    expect(ids(readUsageQueue(storage))).toEqual(ids(queuedEvents(55)));
  });

  it('an empty queue sends nothing', async () => {
    const { calls } = scriptFetch([{ body: {} }]);
    await flushUsageEvents(storage, sharing);
    expect(calls).toHaveLength(0);
  });
});

describe('changeSharingChoice', () => {
  it('unticking clears the queue only once the service accepted it', async () => {
    const answer = deferred();
    const { calls } = scriptFetch([{ body: { analyticsConsent: false }, hold: answer.promise }]);
    writeUsageQueue(storage, queuedEvents(5));
    const change = changeSharingChoice(storage, sharing, false);
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    expect(readUsageQueue(storage)).toHaveLength(5);
    answer.resolve();
    await expect(change).resolves.toEqual({ token: 'tok-1', analyticsConsent: false });
    expect(storage.getItem(USAGE_QUEUE_KEY)).toBeNull();
    expect(calls[0]).toMatchObject({ url: 'http://127.0.0.1:9/api/v1/analytics-consent', body: '{"analyticsConsent":false}' });
  });

  it.each([
    ['an HTTP error', { status: 401, body: { error: 'This install has no access.' } }, 'This install has no access.'],
    ['an answer without the recorded choice', { body: {} }, SERVICE_FALLBACK_TEXT],
  ])('after %s the queue stays and the error comes back', async (_name, failure, text) => {
    scriptFetch([failure]);
    writeUsageQueue(storage, queuedEvents(5));
    await expect(changeSharingChoice(storage, sharing, false)).rejects.toThrow(text);
    expect(readUsageQueue(storage)).toHaveLength(5);
  });

  it('the credential takes the choice the service recorded, and ticking keeps the queue', async () => {
    scriptFetch([{ body: { analyticsConsent: false } }]);
    writeUsageQueue(storage, queuedEvents(2));
    await expect(changeSharingChoice(storage, notSharing, true)).resolves.toEqual(notSharing);
    expect(readUsageQueue(storage)).toHaveLength(2);
  });
});
