// Projects and new interviews: the projects screen, the two-step new-interview dialog,
// taking a file in, creating the project, and the import alert.
export {
  chooseSourceFile,
  resetNewInterview,
  importSource,
  createInterview,
  chooseInterviewFile,
  chooseFromProjectsScreen,
  dropIntoDialog,
} from './actions';
export { interviewStore, useInterviewState, type NewInterviewState } from './state';
export { acceptPremiereRequest } from './commands';
export { registerInterviewEditorBridge, type InterviewEditorBridge } from './editorBridge';
export type { FinalCutClip, PremiereSourceRequest, ResolveClipRequest } from './records';
export { PREMIERE_TICKS_PER_SECOND } from './records';
export { ProjectsScreen } from './ProjectsScreen';
export { registerProjectsGridLead } from './gridLead';
export { cutPaddingFromInput, nameWithoutLastExtension } from './rules';
export { NewInterviewDialog } from './NewInterviewDialog';
export { ImportAlert } from './ImportAlert';
