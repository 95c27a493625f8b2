// The editor setup dialog: the preferred editing platform and the connection to it
// (the Premiere panel, Final Cut Pro's drag workflow, the Resolve helper, or none), and
// the page's memory that the Premiere panel is installed.
export { PANEL_INSTALLED_KEY, readPanelInstalled, storePanelInstalled } from './panelFlag';
export { OUTSIDE_SHELL_SETUP_TEXT, failureNotice } from './actions';
export type { PlatformSetupDialogProps, PremiereStatusView, PremiereRequestView } from './inputs';
