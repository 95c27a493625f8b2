// The service credential: a bearer token and the user's sharing choice, obtained once per
// start of the page by sending this install's random id to the service. The token lives
// in page memory only; the build carries none.
import { useSyncExternalStore } from 'react';
import { valid } from '../core';
import { errorText, type ShellPort } from '../shell';
import { askSystemFacts, type SystemFacts } from './commands';
import { randomUuid } from './randomUuid';
import { serviceRequest, SERVICE_FALLBACK_TEXT } from './request';
import type { ServiceCredential } from './serviceCredential';
import { pageBuildLabel, recordUsageEvent, type UsageEventData, type UsageEventName } from './usage';

export type { ServiceCredential } from './serviceCredential';

/** Page storage key of the install id (JSON text of the id). */
export const INSTALL_ID_KEY = 'ov-service-install-v1';
export const CREDENTIAL_ENDPOINT = 'session';

export const SERVICE_OUTSIDE_SHELL_TEXT = 'Open the installed Orvane desktop app to use this.';
export const SERVICE_CONNECTING_TEXT = 'Orvane is still connecting to the story service. Try again in a moment.';
export const SERVICE_UNAVAILABLE_LEAD = 'Orvane could not connect to the story service: ';

/** This install's id, made and stored on first use; a misshaped stored value is replaced. */
export function readInstallId(): string {
  try {
    const stored: unknown = JSON.parse(localStorage.getItem(INSTALL_ID_KEY) ?? 'null');
    if (typeof stored === 'string' && /^[0-9a-f-]{36}$/.test(stored)) return stored;
  } catch {
    // An unparsable value reads as none.
  }
  const id = randomUuid();
  try {
    localStorage.setItem(INSTALL_ID_KEY, JSON.stringify(id));
  } catch {
    // Without storage the id lasts for this start only.
  }
  return id;
}

/** One request: the install id in, a token and the stored sharing choice out. */
export async function requestServiceCredential(installId: string = readInstallId()): Promise<ServiceCredential> {
  const answer = valid.objectOrEmpty.validate(
    await serviceRequest(CREDENTIAL_ENDPOINT, { method: 'POST', body: JSON.stringify({ installId }) }),
  );
  if (
    typeof answer.token !== 'string' ||
    answer.token === '' ||
    typeof answer.analyticsConsent !== 'boolean'
  ) {
    throw new Error(SERVICE_FALLBACK_TEXT);
  }
  return { token: answer.token, analyticsConsent: answer.analyticsConsent };
}

// The one credential of the page, with what stands in its way while there is none.
type SessionState =
  | { phase: 'idle' }
  | { phase: 'connecting' }
  | { phase: 'ready'; credential: ServiceCredential }
  | { phase: 'failed'; error: string };

let session: SessionState = { phase: 'idle' };
let started: Promise<ServiceCredential | null> | undefined;
const listeners = new Set<() => void>();

function setSession(next: SessionState): void {
  session = next;
  for (const listener of listeners) listener();
}

export function heldServiceCredential(): ServiceCredential | null {
  return session.phase === 'ready' ? session.credential : null;
}

/** Records a usage event with the held credential (nothing while none is held or sharing is off). */
export function recordUsage<Name extends UsageEventName>(name: Name, data: UsageEventData[Name]): void {
  recordUsageEvent(heldServiceCredential(), name, data);
}

/** Replaces the held credential (the sharing checkbox does this after the service agreed). */
export function holdServiceCredential(credential: ServiceCredential): void {
  setSession({ phase: 'ready', credential });
}

/** Why there is no credential, as a sentence for the story buttons; empty while one is held. */
export function serviceCredentialProblem(): string {
  switch (session.phase) {
    case 'ready':
      return '';
    case 'idle':
      return SERVICE_OUTSIDE_SHELL_TEXT;
    case 'connecting':
      return SERVICE_CONNECTING_TEXT;
    case 'failed':
      return SERVICE_UNAVAILABLE_LEAD + session.error;
    default: {
      const unreachable: never = session;
      return unreachable;
    }
  }
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The held credential, re-rendering when it changes. */
export function useServiceCredential(): ServiceCredential | null {
  return useSyncExternalStore(subscribe, heldServiceCredential, heldServiceCredential);
}

/**
 * Once per start of the page, inside the shell only: obtain the credential, hold it and
 * record "app_open" with the build label and the system facts (the label alone when the
 * facts cannot be read). Later calls give the first call's outcome.
 */
export function startServiceSession(
  shell: Pick<ShellPort, 'insideShell' | 'invoke'>,
  build: string = pageBuildLabel(),
): Promise<ServiceCredential | null> {
  started ??= runSession(shell, build);
  return started;
}

async function runSession(shell: Pick<ShellPort, 'insideShell' | 'invoke'>, build: string): Promise<ServiceCredential | null> {
  if (!shell.insideShell) return null;
  setSession({ phase: 'connecting' });
  let credential: ServiceCredential;
  try {
    credential = await requestServiceCredential();
  } catch (error) {
    setSession({ phase: 'failed', error: errorText(error) });
    return null;
  }
  holdServiceCredential(credential);
  let facts: SystemFacts | undefined;
  try {
    facts = await askSystemFacts(shell);
  } catch {
    // The event is recorded with the build label alone.
  }
  // The sharing choice may have changed while the facts were read.
  recordUsage('app_open', facts ? { build, ...facts } : { build });
  return credential;
}

/** Forgets the session; for tests only. */
export function resetServiceSessionForTests(): void {
  started = undefined;
  setSession({ phase: 'idle' });
}
