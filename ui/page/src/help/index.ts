// Help and Getting started: the help dialog's topics and the setup questions of a first
// start (./mount.tsx puts them on the page while the frame's flags are set).
export { GettingStarted, stepCount, EDITOR_CHOICES, SOURCE_CHOICES, type EditorId, type GettingStartedProps } from './GettingStarted';
export { HELP_TOPICS, type HelpTopic } from './topics';
