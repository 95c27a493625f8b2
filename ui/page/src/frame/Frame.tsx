// The page's frame: the header, the drawer, App settings and the places of every screen
// and dialog, as children of one main element in a fixed order.
import { useEffect } from 'react';
import { checkPersonalisation, closeOnEscape } from './actions';
import { AppSettings } from './AppSettings';
import { Drawer } from './Drawer';
import { Header } from './Header';
import * as Mount from './mounts';
import { useAppState, usePage } from './pageContext';
import { PrivacyMounts } from './PrivacyMounts';

export function Frame() {
  const context = usePage();
  const screen = useAppState((state) => state.screen);
  const projectOpen = useAppState((state) => state.project !== null);
  const editorSetupOpen = useAppState((state) => state.editorSetup.open);
  const gettingStartedOpen = useAppState((state) => state.gettingStartedOpen);
  const transcriberToolOpen = useAppState((state) => state.transcriberToolOpen);
  const drawerOpen = useAppState((state) => state.drawerOpen);
  const helpOpen = useAppState((state) => state.helpOpen);
  const appSettingsOpen = useAppState((state) => state.appSettingsOpen);
  const projectSettingsOpen = useAppState((state) => state.projectSettingsOpen);
  const newInterviewOpen = useAppState((state) => state.newInterviewOpen);
  const finalCutHover = useAppState((state) => state.finalCutHover);

  // Escape works for the page's whole life, inside the shell or not.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeOnEscape(context);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [context]);

  // The welcome record is taken as known once the frame is first shown.
  useEffect(() => {
    if (context.shell.insideShell) checkPersonalisation(context);
  }, [context]);

  return (
    <main className={finalCutHover ? 'orvane-app fcp-hover' : 'orvane-app'}>
      <Mount.UpdateBanner />
      <Mount.PremierePairingDialog />
      {editorSetupOpen ? <Mount.PlatformSetupDialog /> : null}
      {gettingStartedOpen ? <Mount.GettingStarted /> : null}
      {transcriberToolOpen ? <Mount.TranscriberTool /> : null}
      <Mount.ImportAlert />
      <Mount.FinalCutSourceBar />
      <Mount.StoryProgress />
      <Mount.StoryAttention />
      <Header />
      <Mount.ModelDownloadStatus />
      <Mount.ExportProgress />
      {drawerOpen ? <Drawer /> : null}
      {helpOpen ? <Mount.HelpDialog /> : null}
      <PrivacyMounts />
      {appSettingsOpen ? <AppSettings /> : null}
      {screen === 'projects' ? <Mount.ProjectsScreen /> : null}
      {screen === 'vision' && projectOpen ? <Mount.VisionScreen /> : null}
      {screen === 'review' && projectOpen ? <Mount.ReviewScreen /> : null}
      {newInterviewOpen ? <Mount.NewInterviewDialog /> : null}
      <Mount.ExportDialog />
      {projectSettingsOpen ? <Mount.ProjectSettingsDialog /> : null}
      <Mount.GuideAndVersionMenu />
      <Mount.ProjectMenuAndDeleteConfirmation />
      <Mount.PassagePicker />
    </main>
  );
}
