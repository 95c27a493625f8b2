// The form of every request to the hosted story service: its address, its headers and
// how a failing answer becomes an error text.
import { valid } from '../core';

/**
 * Used when the build names no service. The `.invalid` domain never resolves, so a build
 * made without an address fails its requests visibly instead of reaching a stranger.
 */
export const DEFAULT_SERVICE_BASE_URL = 'https://story-service.orvane.invalid';

/** The error text of a failing answer that names no error of its own. */
export const SERVICE_FALLBACK_TEXT = 'The story service did not answer as expected. Try again in a moment.';

/** The base address set at build time, with one trailing "/" removed. */
export function serviceBaseUrl(): string {
  const configured: unknown = import.meta.env.VITE_ORVANE_SERVICE_URL;
  const base = typeof configured === 'string' && configured.trim() !== '' ? configured.trim() : DEFAULT_SERVICE_BASE_URL;
  return base.endsWith('/') ? base.slice(0, -1) : base;
}

/** "<base>/api/v1/<endpoint>". */
export function serviceUrl(endpoint: string): string {
  return `${serviceBaseUrl()}/api/v1/${endpoint}`;
}

/** A job id as one path segment: "jobs/<id>" must not be steered elsewhere by the id. */
export function jobEndpoint(jobId: string): string {
  return `jobs/${encodeURIComponent(jobId)}`;
}

export interface ServiceRequestOptions {
  method?: 'GET' | 'POST';
  body?: string;
}

/**
 * Sends one request and gives the answer's JSON body (an empty object when the body is
 * not JSON). A status outside 2xx fails with the body's `error` text, else the fallback
 * sentence; a request that cannot be sent fails with the web engine's own error. There is
 * no time-out and no retry.
 */
export async function serviceRequest(
  endpoint: string,
  options: ServiceRequestOptions = {},
  token?: string,
): Promise<unknown> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const init: RequestInit = { method: options.method ?? 'GET', headers };
  if (options.body !== undefined) init.body = options.body;
  const response = await fetch(serviceUrl(endpoint), init);
  const body = await readJsonBody(response);
  if (!response.ok) throw new Error(textMember(body, 'error') ?? SERVICE_FALLBACK_TEXT);
  return body;
}

async function readJsonBody(response: Response): Promise<unknown> {
  try {
    return JSON.parse(await response.text()) as unknown;
  } catch {
    return {};
  }
}

const NON_EMPTY_TEXT_OR_NONE = valid.withDefault(
  valid.map(valid.string, (text) => (text === '' ? undefined : text)),
  () => undefined,
);

/** The member as text when it is a non-empty text; otherwise nothing. */
export function textMember(value: unknown, key: string): string | undefined {
  return valid.orEmpty(valid.objectOnly({ [key]: NON_EMPTY_TEXT_OR_NONE })).validate(value)[key];
}
