// The places where the screens and dialogs of the page's features mount, in the frame's
// order. Each place renders nothing until its feature replaces the placeholder here.
import type { ReactNode } from 'react';
import {
  ImportAlert as InterviewImportAlert,
  NewInterviewDialog as InterviewDialog,
  ProjectsScreen as InterviewProjectsScreen,
} from '../interview';
import { ModelDownloadStatus as TranscriptionDownloadStatus, TranscriptionStatusLine } from '../transcription';

function Placeholder(): ReactNode {
  return null;
}

function ScreenPlaceholder({ screen }: { screen: string }) {
  return <section className="screen-placeholder" data-screen={screen} />;
}

/** Always mounted; hidden while the page is busy. */
export const UpdateBanner = Placeholder;
/** Always mounted; shows nothing while the editor setup dialog or Getting started is open. */
export const PremierePairingDialog = Placeholder;
/** While the editor setup dialog is open. */
export const PlatformSetupDialog = Placeholder;
/** While Getting started is open. */
export const GettingStarted = Placeholder;
/** While the Transcriber tool is open. */
export const TranscriberTool = Placeholder;
/** The import alert and the Final Cut source bar decide for themselves when to show. */
export const ImportAlert = InterviewImportAlert;
export const FinalCutSourceBar = Placeholder;
/** Story progress and story attention decide for themselves. */
export const StoryProgress = Placeholder;
export const StoryAttention = Placeholder;
/** Model-download status and export progress decide for themselves. */
export const ModelDownloadStatus = TranscriptionDownloadStatus;
export const ExportProgress = Placeholder;
/** While help is open; closing clears the flag. */
export const HelpDialog = Placeholder;
/** Screen "projects". */
export const ProjectsScreen = InterviewProjectsScreen;
/** Screen "vision" with a project open; so far only its actions row's status text. */
export const VisionScreen = () => (
  <section className="screen-placeholder" data-screen="vision">
    <div className="vision-actions">
      <TranscriptionStatusLine />
    </div>
  </section>
);
/** Screen "review" with a project open. */
export const ReviewScreen = () => <ScreenPlaceholder screen="review" />;
/** Dialogs of the projects and review screens, each by its own flag. */
export const NewInterviewDialog = InterviewDialog;
export const ExportDialog = Placeholder;
export const ProjectSettingsDialog = Placeholder;
export const GuideAndVersionMenu = Placeholder;
export const ProjectMenuAndDeleteConfirmation = Placeholder;
export const PassagePicker = Placeholder;
