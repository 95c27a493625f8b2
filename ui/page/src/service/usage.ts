// Usage events: recorded only while the user shares usage data, queued in page storage
// (the newest 100) and sent to the service at most 40 at a time after each record.
import { storedValue, storeValue, valid, type PageContext, type Validator } from '../core';
import type { StoryFailureReason } from './failureReason';
import { serviceRequest, SERVICE_FALLBACK_TEXT } from './request';
import type { ServiceCredential } from './serviceCredential';

export const USAGE_QUEUE_KEY = 'ov-demo-telemetry-v1';
export const USAGE_QUEUE_LIMIT = 100;
export const USAGE_SEND_LIMIT = 40;

type ExportKind = 'video' | 'audio' | 'xml' | 'captions' | 'csv';
type FinishedExportKind = Exclude<ExportKind, 'xml'> | 'xml-premiere' | 'xml-final-cut' | 'xml-davinci-resolve';

/** Every event the page records, with the members of its `data` in order. */
export interface UsageEventData {
  app_open: { build: string; macosVersion?: string; chip?: string; memoryGb?: number };
  platform_selected: { platform: string };
  import_ready: {
    importKind: 'final-cut' | 'premiere' | 'video' | 'subtitle' | 'audio';
    mediaSeconds: number;
    fps: number;
    audioStreams: number;
  };
  transcription_started: { mediaSeconds: number };
  transcription_finished: { durationMs: number };
  transcription_failed: { durationMs: number; reason: string; exitStatus: number };
  story_finished: { durationMs: number; passageCount: number; versionCount: number } | { recovered: true; passageCount: number };
  story_failed: { durationMs: number; reason: StoryFailureReason };
  export_started: { exportKind: ExportKind; passageCount: number };
  export_finished: { exportKind: FinishedExportKind; durationMs: number; passageCount: number };
  export_failed: { exportKind: FinishedExportKind; durationMs: number; reason: 'export' };
}

export type UsageEventName = keyof UsageEventData;

export interface UsageEvent {
  id: string;
  name: string;
  at: string;
  data: Record<string, unknown>;
}

/** The page's build label, a build-time setting ("local" when unset). */
export function pageBuildLabel(): string {
  const label: unknown = import.meta.env.VITE_ORVANE_BUILD_LABEL;
  return typeof label === 'string' && label !== '' ? label : 'local';
}

const USAGE_EVENT = valid.object({ id: valid.string, name: valid.string, at: valid.string, data: valid.object({}) });
// A value of another kind reads as an empty queue; the entries that are no events are left out.
const USAGE_QUEUE: Validator<UsageEvent[]> = valid.withDefault(valid.arrayOf(USAGE_EVENT, { failingItems: 'drop' }), () => []);

/**
 * The queue, oldest first. An absent, unparsable or non-array value reads as empty.
 * Entries that are not events are skipped: sent along, the service would refuse every
 * batch that holds one and the queue would never drain.
 */
export function readUsageQueue(storage: Storage | null): UsageEvent[] {
  return (storedValue(storage, USAGE_QUEUE_KEY, USAGE_QUEUE) ?? []).slice(-USAGE_QUEUE_LIMIT);
}

/** Stores the newest 100 of the events; false when page storage refused them. */
export function writeUsageQueue(storage: Storage | null, events: readonly UsageEvent[]): boolean {
  return storeValue(storage, USAGE_QUEUE_KEY, events.slice(-USAGE_QUEUE_LIMIT));
}

export function clearUsageQueue(storage: Storage | null): void {
  storage?.removeItem(USAGE_QUEUE_KEY);
}

/**
 * Queues one event and starts a send, when a credential is held and the user shares
 * usage data; otherwise nothing. Never fails and never waits for the send.
 */
export function recordUsageEvent<Name extends UsageEventName>(
  page: Pick<PageContext, 'storage' | 'fresh'>,
  credential: ServiceCredential | null | undefined,
  name: Name,
  data: UsageEventData[Name],
): void {
  try {
    if (!credential?.analyticsConsent) return;
    const event: UsageEvent = { id: page.fresh.uuid(), name, at: new Date().toISOString(), data: { ...data } };
    // An event page storage refused is dropped, and nothing is sent for it.
    if (!writeUsageQueue(page.storage, [...readUsageQueue(page.storage), event])) return;
    void flushUsageEvents(page.storage, credential);
  } catch {
    // Usage data is never worth a failure of the action that records it.
  }
}

/**
 * Sends the oldest 40 queued events and, once the service took them, removes exactly
 * those ids (events recorded meanwhile stay). A failed send leaves the queue as it is.
 */
export async function flushUsageEvents(
  storage: Storage | null,
  credential: ServiceCredential | null | undefined,
): Promise<void> {
  try {
    if (!credential?.analyticsConsent) return;
    const batch = readUsageQueue(storage).slice(0, USAGE_SEND_LIMIT);
    if (batch.length === 0) return;
    await sendUsageEvents(credential, batch);
    const sent = new Set(batch.map((event) => event.id));
    const queue = readUsageQueue(storage);
    const remaining = queue.filter((event) => !sent.has(event.id));
    // A queue cleared meanwhile (sharing stopped) stays absent.
    if (remaining.length !== queue.length) writeUsageQueue(storage, remaining);
  } catch {
    // The events wait for the next record.
  }
}

/** POST `telemetry` with the events; sends nothing for an empty list. */
export async function sendUsageEvents(credential: ServiceCredential, events: readonly UsageEvent[]): Promise<void> {
  if (events.length === 0) return;
  await serviceRequest('telemetry', { method: 'POST', body: JSON.stringify({ events }) }, credential.token);
}

/** POST `analytics-consent`; the answer's `analyticsConsent` is the choice as recorded. */
export async function sendUsageConsent(
  credential: ServiceCredential,
  agree: boolean,
): Promise<{ analyticsConsent: boolean }> {
  const answer = await serviceRequest(
    'analytics-consent',
    { method: 'POST', body: JSON.stringify({ analyticsConsent: agree }) },
    credential.token,
  );
  const { analyticsConsent } = valid.readOrThrow(valid.object({ analyticsConsent: valid.boolean }), answer, SERVICE_FALLBACK_TEXT);
  return { analyticsConsent };
}

/**
 * The sharing checkbox's change: tell the service, then give the credential with the
 * recorded choice. Unticking removes the queue, but only once the service accepted it.
 */
export async function changeSharingChoice(
  storage: Storage | null,
  credential: ServiceCredential,
  agree: boolean,
): Promise<ServiceCredential> {
  const answer = await sendUsageConsent(credential, agree);
  if (!agree) clearUsageQueue(storage);
  return { ...credential, analyticsConsent: answer.analyticsConsent };
}
