// Test support: a stand-in for `fetch` that answers from a script and records each call.
import { vi } from 'vitest';

export interface ScriptedAnswer {
  status?: number;
  /** Sent as JSON unless it is already text. */
  body?: unknown;
  /** The call rejects with this error, as a request that cannot be sent. */
  networkError?: string;
  /** The answer waits for this promise. */
  hold?: Promise<void>;
}

export interface RecordedCall {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | undefined;
}

/**
 * Installs the scripted fetch. Answers are used in order; once the script is used up the
 * last answer repeats (a job that keeps running).
 */
export function scriptFetch(answers: ScriptedAnswer[] | ((call: RecordedCall) => ScriptedAnswer)) {
  const calls: RecordedCall[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const call: RecordedCall = {
      url: String(input),
      method: init.method ?? 'GET',
      headers: { ...(init.headers as Record<string, string> | undefined) },
      body: typeof init.body === 'string' ? init.body : undefined,
    };
    calls.push(call);
    const answer =
      typeof answers === 'function' ? answers(call) : (answers[calls.length - 1] ?? answers[answers.length - 1] ?? {});
    if (answer.hold) await answer.hold;
    if (answer.networkError !== undefined) throw new TypeError(answer.networkError);
    const text = typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body ?? {});
    return new Response(text, { status: answer.status ?? 200 });
  });
  vi.stubGlobal('fetch', fetchMock);
  return { calls, fetchMock };
}

export function deferred(): { promise: Promise<void>; resolve: () => void } {
  let resolve = () => {};
  const promise = new Promise<void>((done) => {
    resolve = done;
  });
  return { promise, resolve };
}
