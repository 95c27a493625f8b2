// The service credential: a bearer token and the user's sharing choice, obtained once per
// start of the page by sending this install's random id to the service. The token lives
// in the page's state only; the build carries none.
import { defineSlice, storedValue, storeValue, valid, type PageContext, type Validator } from '../core';
import { errorText } from '../shell';
import { askSystemFacts, type SystemFacts } from './commands';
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

const INSTALL_ID = valid.map(valid.string, (id) => (/^[0-9a-f-]{36}$/.test(id) ? id : undefined));

/** This install's id, made and stored on first use; a misshaped stored value is replaced. */
export function readInstallId(page: Pick<PageContext, 'storage' | 'fresh'>): string {
  const stored = storedValue(page.storage, INSTALL_ID_KEY, INSTALL_ID);
  if (stored !== undefined) return stored;
  const id = page.fresh.uuid();
  // Without storage the id lasts for this start only.
  storeValue(page.storage, INSTALL_ID_KEY, id);
  return id;
}

const NON_EMPTY_TEXT: Validator<string> = {
  validate(value) {
    const text = valid.string.validate(value);
    if (text === '') throw new valid.ValidationError({ missing: false, expected: 'text' });
    return text;
  },
};
const CREDENTIAL = valid.objectOnly({ token: NON_EMPTY_TEXT, analyticsConsent: valid.boolean });

/** One request: the install id in, a token and the stored sharing choice out. */
export async function requestServiceCredential(installId: string): Promise<ServiceCredential> {
  const answer = await serviceRequest(CREDENTIAL_ENDPOINT, { method: 'POST', body: JSON.stringify({ installId }) });
  return valid.readOrThrow(CREDENTIAL, answer, SERVICE_FALLBACK_TEXT);
}

// The one credential of the page, with what stands in its way while there is none.
type SessionState =
  | { phase: 'idle' }
  | { phase: 'connecting' }
  | { phase: 'ready'; credential: ServiceCredential }
  | { phase: 'failed'; error: string };

interface ServiceSession {
  state: SessionState;
  /** The page's one start of the session, once begun. */
  started: Promise<ServiceCredential | null> | null;
}

const serviceSession = defineSlice<ServiceSession>(() => ({ state: { phase: 'idle' }, started: null }));

function setSession(context: PageContext, state: SessionState): void {
  serviceSession.of(context).update({ state });
}

function credentialOf({ state }: ServiceSession): ServiceCredential | null {
  return state.phase === 'ready' ? state.credential : null;
}

export function heldServiceCredential(context: PageContext): ServiceCredential | null {
  return credentialOf(serviceSession.of(context).get());
}

/** Records a usage event with the held credential (nothing while none is held or sharing is off). */
export function recordUsage<Name extends UsageEventName>(context: PageContext, name: Name, data: UsageEventData[Name]): void {
  recordUsageEvent(context, heldServiceCredential(context), name, data);
}

/** Replaces the held credential (the sharing checkbox does this after the service agreed). */
export function holdServiceCredential(context: PageContext, credential: ServiceCredential): void {
  setSession(context, { phase: 'ready', credential });
}

/** Why there is no credential, as a sentence for the story buttons; empty while one is held. */
export function serviceCredentialProblem(context: PageContext): string {
  const session = serviceSession.of(context).get().state;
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

/** The held credential, re-rendering when it changes. */
export function useServiceCredential(): ServiceCredential | null {
  return serviceSession.use(credentialOf);
}

/**
 * Once per start of the page, inside the shell only: obtain the credential, hold it and
 * record "app_open" with the build label and the system facts (the label alone when the
 * facts cannot be read). Later calls give the first call's outcome.
 */
export function startServiceSession(context: PageContext, build: string = pageBuildLabel()): Promise<ServiceCredential | null> {
  const session = serviceSession.of(context);
  let { started } = session.get();
  if (!started) {
    started = runSession(context, build);
    session.update({ started });
  }
  return started;
}

async function runSession(context: PageContext, build: string): Promise<ServiceCredential | null> {
  if (!context.shell.insideShell) return null;
  setSession(context, { phase: 'connecting' });
  let credential: ServiceCredential;
  try {
    credential = await requestServiceCredential(readInstallId(context));
  } catch (error) {
    setSession(context, { phase: 'failed', error: errorText(error) });
    return null;
  }
  holdServiceCredential(context, credential);
  let facts: SystemFacts | undefined;
  try {
    facts = await askSystemFacts(context.shell);
  } catch {
    // The event is recorded with the build label alone.
  }
  // The sharing choice may have changed while the facts were read.
  recordUsage(context, 'app_open', facts ? { build, ...facts } : { build });
  return credential;
}
