// The state the whole page shares: what the frame holds for every screen and dialog (the
// screen, the open project, the toast, the flags of the dialogs it opens), the view of the
// open project that opening, creating and story work all set, and the menus that Escape
// closes. A feature's own members live in its own slice (./slice.ts), not here.
import type { OpenProject } from '../model';
import {
  readPersonalisation,
  readPlatformSetup,
  type Personalisation,
  type PlatformId,
  type PlatformSetup,
} from './preferences';
import type { Store } from './store';

export type Screen = 'projects' | 'vision' | 'review';
export type EditorSetupMode = 'preference' | 'connections' | 'add';
export type SpeechModelId = 'large-v3-turbo' | 'large-v3';

/**
 * Every kind of work that keeps the page busy (./busy.ts counts the runs): a new or resumed
 * story request, a refinement, a refined-timing pass, a project's transcription, a run of
 * the Transcriber tool, an export and a speech-model download.
 */
export type WorkKind =
  | 'story-request'
  | 'refinement'
  | 'timing'
  | 'transcription'
  | 'transcriber-tool'
  | 'export'
  | 'model-download';

export type WorkCounts = Readonly<Partial<Record<WorkKind, number>>>;

/** The formats of the export dialog's row of buttons, in their order on screen. */
export const EXPORT_FORMATS = ['video', 'audio', 'xml', 'captions', 'csv'] as const;
export type ExportFormat = (typeof EXPORT_FORMATS)[number];

export interface ExportDialogState {
  /** `id` of the version the dialog exports; the dialog is open while this is set. */
  versionId: string;
  format: ExportFormat;
  /** The folder chosen or typed by the user; empty means the project's exports folder. */
  location: string;
}

export interface TranscriptionStatus {
  modelInstalled: boolean;
  [member: string]: unknown;
}

export interface AppState {
  screen: Screen;
  /** The open project with its folder and transcript; it stays open until another replaces it. */
  project: OpenProject | null;
  /** The header's one-line message; the last one stays until another replaces it. */
  toast: string;
  /** The dismissable error strip above the header; empty for none. */
  importAlert: string;
  /** The works under way, by kind; the page is busy while any runs. */
  works: WorkCounts;
  drawerOpen: boolean;
  platformPreference: PlatformSetup;
  personalisation: Personalisation;
  editorSetup: { open: boolean; mode: EditorSetupMode; initialPlatform: PlatformId | null };
  gettingStartedOpen: boolean;
  helpOpen: boolean;
  appSettingsOpen: boolean;
  privacyDataOpen: boolean;
  privacyNoticeOpen: boolean;
  transcriberToolOpen: boolean;
  projectSettingsOpen: boolean;
  /** The export dialog's version, format and location; null while the dialog is closed. */
  exportDialog: ExportDialogState | null;
  finalCutHover: boolean;
  selectedModel: SpeechModelId;
  modelStatus: TranscriptionStatus | null;
  welcomeName: string;

  // The open project's view: the Director's Vision text and target length, and the
  // versions expanded on the review screen.
  visionText: string;
  targetDurationMinutes: number;
  expandedVersions: string[];
  // What Escape closes: the guide, the version menu, the project menu, a title being edited.
  guideOpen: boolean;
  versionMenuId: string | null;
  projectMenuPath: string | null;
  editingVersionTitleId: string | null;
  /** The job last staged for DaVinci Resolve, until its receipt is reported; null for none. */
  pendingResolveJob: string | null;
}

export type AppStore = Store<AppState>;

export function initialState(storage: Storage | null): AppState {
  return {
    screen: 'projects',
    project: null,
    toast: '',
    importAlert: '',
    works: {},
    drawerOpen: false,
    platformPreference: readPlatformSetup(storage),
    personalisation: readPersonalisation(storage),
    editorSetup: { open: false, mode: 'preference', initialPlatform: null },
    gettingStartedOpen: false,
    helpOpen: false,
    appSettingsOpen: false,
    privacyDataOpen: false,
    privacyNoticeOpen: false,
    transcriberToolOpen: false,
    projectSettingsOpen: false,
    exportDialog: null,
    finalCutHover: false,
    selectedModel: 'large-v3-turbo',
    modelStatus: null,
    welcomeName: 'there',
    visionText: '',
    targetDurationMinutes: 3,
    expandedVersions: [],
    guideOpen: false,
    versionMenuId: null,
    projectMenuPath: null,
    editingVersionTitleId: null,
    pendingResolveJob: null,
  };
}
