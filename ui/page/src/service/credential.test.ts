import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPageContext, systemFreshness } from '../core';
import { memoryStorage, testShell } from '../core/testSupport';
import type { ShellPort } from '../shell';
import {
  heldServiceCredential,
  INSTALL_ID_KEY,
  readInstallId,
  SERVICE_CONNECTING_TEXT,
  SERVICE_OUTSIDE_SHELL_TEXT,
  SERVICE_UNAVAILABLE_LEAD,
  serviceCredentialProblem,
  startServiceSession,
} from './credential';
import { scriptFetch, type RecordedCall, type ScriptedAnswer } from './scriptedFetch';

const facts = { macosVersion: 'Debian GNU/Linux 12 (bookworm)', chip: 'AMD Ryzen 7', memoryGb: 32 };

function shell(insideShell: boolean, systemInfo: () => Promise<unknown> = () => Promise.resolve(facts)) {
  const invoke = vi.fn(async (command: string) => {
    if (command !== 'system_info') throw new Error(`unexpected command ${command}`);
    return systemInfo();
  });
  const context = createPageContext({ ...testShell(insideShell), invoke: invoke as unknown as ShellPort['invoke'] }, memoryStorage());
  return { context, calls: invoke };
}

function service(session: ScriptedAnswer) {
  return scriptFetch((call: RecordedCall) => (call.url.endsWith('/session') ? session : { body: {} }));
}

const telemetry = (calls: RecordedCall[]) =>
  calls
    .filter((call) => call.url.endsWith('/telemetry'))
    .flatMap((call) => (JSON.parse(call.body ?? '{}') as { events: { name: string; data: unknown }[] }).events);

beforeEach(() => {
  vi.stubEnv('VITE_ORVANE_SERVICE_URL', 'http://127.0.0.1:9');
  vi.stubEnv('VITE_ORVANE_BUILD_LABEL', 'nightly-7');
});
afterEach(() => {
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
});

describe('startServiceSession', () => {
  it('sends the stored install id once and holds the token and choice it gets back', async () => {
    const { calls } = service({ body: { token: 'tok-9', analyticsConsent: false } });
    const page = shell(true);
    page.context.storage!.setItem(INSTALL_ID_KEY, JSON.stringify('0f5e1c2a-7b3d-4e8f-9a01-23456789abcd'));
    await expect(startServiceSession(page.context)).resolves.toEqual({ token: 'tok-9', analyticsConsent: false });
    await startServiceSession(page.context);
    expect(calls).toEqual([
      {
        url: 'http://127.0.0.1:9/api/v1/session',
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: '{"installId":"0f5e1c2a-7b3d-4e8f-9a01-23456789abcd"}',
      },
    ]);
    expect(heldServiceCredential(page.context)).toEqual({ token: 'tok-9', analyticsConsent: false });
    expect(serviceCredentialProblem(page.context)).toBe('');
  });

  it.each([
    ['the facts when system_info answers', () => Promise.resolve(facts), { build: 'nightly-7', ...facts }],
    ['the build alone when system_info fails', () => Promise.reject(new Error('no')), { build: 'nightly-7' }],
    ['the build alone when the facts are misshaped', () => Promise.resolve({ chip: 7 }), { build: 'nightly-7' }],
  ])('records app_open with %s', async (_name, systemInfo, data) => {
    const { calls } = service({ body: { token: 'tok-9', analyticsConsent: true } });
    await startServiceSession(shell(true, systemInfo).context);
    await vi.waitFor(() => expect(telemetry(calls)).toHaveLength(1));
    expect(telemetry(calls)[0]).toMatchObject({ name: 'app_open', data });
    expect(JSON.stringify(telemetry(calls)[0]?.data)).toBe(JSON.stringify(data));
  });

  it('records no app_open when the user does not share usage data', async () => {
    const { calls } = service({ body: { token: 'tok-9', analyticsConsent: false } });
    const page = shell(true);
    await startServiceSession(page.context);
    expect(calls).toHaveLength(1);
    expect(page.context.storage!.getItem('ov-demo-telemetry-v1')).toBeNull();
  });

  it('outside the shell asks for nothing and records nothing', async () => {
    const { calls } = service({ body: { token: 'tok-9', analyticsConsent: true } });
    const page = shell(false);
    await expect(startServiceSession(page.context)).resolves.toBeNull();
    expect(calls).toHaveLength(0);
    expect(page.calls).not.toHaveBeenCalled();
    expect(serviceCredentialProblem(page.context)).toBe(SERVICE_OUTSIDE_SHELL_TEXT);
  });

  it.each([
    ['an HTTP error', { status: 401, body: { error: 'This install has no access.' } }, 'This install has no access.'],
    ['an answer without a token', { body: { analyticsConsent: true } }, 'The story service did not answer as expected. Try again in a moment.'],
    ['a request that cannot be sent', { networkError: 'Load failed' }, 'Load failed'],
  ])('after %s holds no credential and says why', async (_name, answer, text) => {
    const { calls } = service(answer);
    const page = shell(true);
    const start = startServiceSession(page.context);
    expect(serviceCredentialProblem(page.context)).toBe(SERVICE_CONNECTING_TEXT);
    await expect(start).resolves.toBeNull();
    expect(heldServiceCredential(page.context)).toBeNull();
    expect(serviceCredentialProblem(page.context)).toBe(SERVICE_UNAVAILABLE_LEAD + text);
    expect(page.calls).not.toHaveBeenCalled();
    expect(calls).toHaveLength(1);
  });
});

describe('readInstallId', () => {
  it.each([
    ['absent', null],
    ['unparsable', '{'],
    ['not an id', JSON.stringify('../../etc')],
  ])('an %s value is replaced by a fresh stored id', (_name, stored) => {
    const page = { storage: memoryStorage(stored === null ? {} : { [INSTALL_ID_KEY]: stored }), fresh: systemFreshness };
    const id = readInstallId(page);
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(readInstallId(page)).toBe(id);
    expect(page.storage.getItem(INSTALL_ID_KEY)).toBe(JSON.stringify(id));
  });
});
