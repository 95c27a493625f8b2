// Premiere records for the tests: a saved project's clip at 25 or 29.97 fps, its clip
// request, and the page with a fake shell that answers the bridge's commands.
import { createPageContext, PERSONALISATION_KEY, type PageContext } from '../core';
import { fixedFreshness, memoryStorage } from '../core/testSupport';
import { createFakeShell, type FakeAnswer, type FakeShell } from '../shell/fakeShell';
import { fakeDisk, recordingInspection, type FakeDisk } from '../transcription/testSupport';
import type { MediaInspection } from '../transcription';
import type { PremiereRequest, PremiereSource } from './messages';

const TICKS = 254016000000;
export const TICKS_PER_FRAME_25 = String(TICKS / 25);
export const TICKS_PER_FRAME_2997 = String((TICKS * 1001) / 30000);

/** Ticks of `seconds` at Premiere's rate, exact for the values the tests use. */
export function ticks(seconds: number): string {
  return String(BigInt(Math.round(seconds * 1000)) * BigInt(TICKS / 1000));
}

export function premiereSource(fields: Partial<PremiereSource> = {}): PremiereSource {
  return {
    projectId: 'prj-7f3a',
    projectPath: '/Users/editor/Premiere/Harbour.prproj',
    projectName: 'Harbour',
    itemId: '000f4a2c',
    name: 'Harbour talk.final.mov',
    mediaPath: '/media/Harbour talk.final.mov',
    durationTicks: ticks(60),
    startTicks: '0',
    ticksPerFrame: TICKS_PER_FRAME_25,
    ...fields,
  };
}

export function premiereRequest(jobId = 'clip-0001', fields: Partial<PremiereSource> = {}): PremiereRequest {
  return { protocol: 1, kind: 'source', jobId, createdAt: '2025-03-01T09:00:00Z', source: premiereSource(fields) };
}

/** A `premiere_status` answer with the panel connected, listing `requests` and `receipts`. */
export function connectedStatus(requests: unknown[] = [], receipts: unknown[] = []) {
  return {
    folder: '/home/editor/.local/share/com.velquist/Premiere Bridge',
    local: { available: true, error: null, paired: true, pendingCode: null, validation: 'awaiting Premiere HTTP proof' },
    panelSeen: true,
    receipts,
    requests,
    state: 'Connected',
    transport: 'manual-folder',
  };
}

/** The recording a request points to, inspected: 25 fps and `seconds` long unless told otherwise. */
export function inspectionOf(path: string, seconds = 60, fps = 25): MediaInspection {
  const inspection = recordingInspection(path);
  return { ...inspection, durationSeconds: seconds, sourceMedia: { ...inspection.sourceMedia!, durationSeconds: seconds, fps } };
}

export const SAMPLE_PATH = '/opt/orvane/resources/sample/Orvane-Sample.mp4';
export const SAMPLE_TRANSCRIPT = '1\n00:00:01,000 --> 00:00:07,000\nI started with one question.\n';

/**
 * A page inside a fake shell that answers the Premiere commands (no request listed, a
 * connected panel), inspects every path as a 60-s recording at 25 fps and keeps project
 * folders in memory. Getting started is taken as done, so nothing holds the Premiere
 * dialogs back.
 */
export function premierePage(answers: Record<string, FakeAnswer> = {}): { shell: FakeShell; disk: FakeDisk; context: PageContext } {
  const shell = createFakeShell({
    premiere_status: connectedStatus(),
    premiere_pairing_status: { available: true, error: null, paired: false, pendingCode: null, validation: 'awaiting Premiere HTTP proof' },
    premiere_workflow: null,
    premiere_accept: null,
    premiere_assets: { panel: '/opt/orvane/premiere/Orvane-Premiere-0.1.10.ccx', sample: SAMPLE_PATH, transcript: SAMPLE_TRANSCRIPT },
    inspect_media: (args: Record<string, unknown>) => inspectionOf(String(args.path)),
    transcription_status: { modelInstalled: true },
    ...answers,
  });
  const disk = fakeDisk(shell);
  const storage = memoryStorage({ [PERSONALISATION_KEY]: '{"version":1,"completed":true,"platforms":["premiere"],"sources":[]}' });
  const context = createPageContext(shell, storage, fixedFreshness());
  return { shell, disk, context };
}
