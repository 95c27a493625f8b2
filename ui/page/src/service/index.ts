// The page's client of the hosted story service.
export { serviceUrl, serviceRequest, serviceBaseUrl, SERVICE_FALLBACK_TEXT, DEFAULT_SERVICE_BASE_URL } from './request';
export type { ServiceRequestOptions } from './request';
export {
  fetchServiceJob,
  submitServiceJob,
  pollServiceJob,
  acknowledgeServiceJob,
  JOB_NOT_FINISHED_TEXT,
  JOB_TIMEOUT_TEXT,
  UNREADABLE_RESULT_TEXT,
} from './jobs';
export type { ServiceCue, ServiceJobRequest, ServiceJobStatus, StoryResult, StoryResultCut, JobStage } from './jobs';
export {
  startServiceSession,
  requestServiceCredential,
  heldServiceCredential,
  holdServiceCredential,
  useServiceCredential,
  serviceCredentialProblem,
  recordUsage,
} from './credential';
export type { ServiceCredential } from './credential';
export {
  recordUsageEvent,
  flushUsageEvents,
  readUsageQueue,
  writeUsageQueue,
  clearUsageQueue,
  sendUsageEvents,
  sendUsageConsent,
  changeSharingChoice,
  pageBuildLabel,
} from './usage';
export type { UsageEvent, UsageEventName, UsageEventData } from './usage';
export { storyFailureReason } from './failureReason';
export type { StoryFailureReason } from './failureReason';
export { PrivacyDataDialog } from './PrivacyDataDialog';
export type { PrivacyDataDialogProps } from './PrivacyDataDialog';
export { PrivacyNotice } from './PrivacyNotice';
export type { PrivacyNoticeProps } from './PrivacyNotice';
