// What the editor setup dialog reads of the two status polls, and its callbacks.
import type { EditorSetupMode, PlatformId } from '../core';
import type { ResolveStatus } from '../resolve';

/** One Premiere clip request as the dialog lists it; only its job id is known to be there. */
export interface PremiereRequestView {
  jobId: string;
  [member: string]: unknown;
}

/** The members of a `premiere_status` answer that the dialog shows. */
export interface PremiereStatusView {
  state: string;
  panelSeen: boolean;
  folder: string;
  /** Why the paired exchange folder is not used; empty when it is, or when none is paired. */
  folderProblem?: string;
  /** The local bridge's status record; null when it is not known. */
  local: { error?: unknown } | null;
  requests: readonly PremiereRequestView[];
}

export interface PlatformSetupDialogProps {
  mode: EditorSetupMode;
  /** The stored platform record is not completed yet. */
  firstRun: boolean;
  /** The stored platform. */
  initial: PlatformId;
  /** A platform to show at once, or null. */
  initialPlatform: PlatformId | null;
  status: PremiereStatusView | null;
  resolveStatus: ResolveStatus | null;
  /** The Premiere poll's error, else the Resolve poll's; empty for none. */
  error: string;
  onDone(platform: PlatformId, store: boolean): void;
  onUse(request: PremiereRequestView): void;
}
