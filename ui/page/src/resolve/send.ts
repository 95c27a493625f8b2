// "Send to Resolve": a version of an interview that came from DaVinci Resolve is staged in
// the bridge folder as Final Cut Pro 7 XML, under a job id derived from the project, the
// version and the XML, for helper script 02 to build its timeline from.
import type { PageContext } from '../core';
import { exportSettingsFor, parseSrtCues, sourceRangesFor, writeFcp7Xml, type Plan } from '../model';
import { stageStory } from './commands';

export const NO_RANGES_TEXT = 'This version has no usable source ranges.';
export const NO_RECORDING_TEXT = 'Link the original recording of this interview before sending it to Resolve.';
export const READY_TEXT = 'Ready in Resolve. Run “02 Create Orvane timeline” in Resolve.';

/** The first 16 bytes of the SHA-256 digest of the text's UTF-8 bytes, as 32 lower-case hexadecimal digits. */
export async function resolveJobId(text: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));
  return [...digest.slice(0, 16)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

/**
 * Stages the version for Resolve and remembers its job as the pending one. Does nothing
 * for a project that did not come from Resolve or without an open project; rejects with
 * the text to show.
 */
export async function sendToResolve(context: PageContext, version: Plan): Promise<void> {
  const project = context.store.get().project;
  const origin = project?.document.resolveOrigin;
  if (!project || !origin) return;
  const view = { document: project.document, cues: parseSrtCues(project.srtText) };
  const settings = exportSettingsFor(version, view);
  if (!settings) return;
  const ranges = sourceRangesFor(version, view);
  if (ranges.length === 0) throw new Error(NO_RANGES_TEXT);
  // Without a recording the XML would point Resolve at a placeholder file.
  if (!settings.sourcePath) throw new Error(NO_RECORDING_TEXT);
  const xml = writeFcp7Xml(ranges, settings);
  const projectId = typeof origin.projectId === 'string' ? origin.projectId : '';
  const jobId = await resolveJobId([projectId, project.document.id, version.id, xml].join('\n'));
  await stageStory(context.shell, { jobId, projectId, title: `${project.document.name} — ${version.title}`, xml });
  context.store.update({ pendingResolveJob: jobId, toast: READY_TEXT });
}
