// The state the whole page shares. The frame's own members come first; the members of
// the screens and dialogs that the frame opens, closes or fills in follow.
import type { OpenProject, RecentProject } from '../project/types';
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

export interface TranscriptionStatus {
  modelInstalled: boolean;
  [member: string]: unknown;
}

export interface AppState {
  screen: Screen;
  /** The open project with its folder and transcript; it stays open until another replaces it. */
  project: OpenProject | null;
  recentProjects: RecentProject[];
  /** The header's one-line message; the last one stays until another replaces it. */
  toast: string;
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
  finalCutHover: boolean;
  selectedModel: SpeechModelId;
  modelStatus: TranscriptionStatus | null;
  welcomeName: string;

  // Director's Vision and review screens.
  visionText: string;
  targetDurationMinutes: number;
  expandedVersions: string[];
  guideOpen: boolean;
  versionMenuId: string | null;
  editingVersionTitleId: string | null;
  // Projects screen.
  newInterviewOpen: boolean;
  projectMenuPath: string | null;
}

export type AppStore = Store<AppState>;

export function initialState(storage: Storage | null, recentProjects: RecentProject[]): AppState {
  return {
    screen: 'projects',
    project: null,
    recentProjects,
    toast: '',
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
    finalCutHover: false,
    selectedModel: 'large-v3-turbo',
    modelStatus: null,
    welcomeName: 'there',
    visionText: '',
    targetDurationMinutes: 3,
    expandedVersions: [],
    guideOpen: false,
    versionMenuId: null,
    editingVersionTitleId: null,
    newInterviewOpen: false,
    projectMenuPath: null,
  };
}
