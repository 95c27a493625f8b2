// The page's side of DaVinci Resolve: the status poll, clips sent from Resolve taken up
// into the new-interview dialog, the receipt and event toasts, and "Send to Resolve".
//   useResolveStatus()                  the status source (mounted once, by ./mount.tsx)
//   useResolveState / resolveStore      the latest status and poll error, for readers
//   openResolveRequest(context, request) opens the new-interview dialog with a clip request
//   sendToResolve(context, version)     stages a version; resolveJobId(text) its job id
//   SendToResolveButton                 the version's hand-off button (./mount.tsx)
export { useResolveStatus } from './statusPoll';
export {
  useResolveState,
  resolveStore,
  readResolveStatus,
  RESOLVE_POLL_MS,
  type ResolveStatus,
  type ResolveConnectionState,
} from './status';
export { openResolveRequest, takeUpResolveRequest, INVALID_REQUEST_TEXT, UNAVAILABLE_RECORDING_TEXT } from './pickUp';
export { reportResolveEvent, reportResolveReceipt, TIMELINE_CREATED_TEXT, NEEDS_ATTENTION_LEAD } from './toasts';
export { resolveJobId, sendToResolve, NO_RANGES_TEXT, NO_RECORDING_TEXT, READY_TEXT } from './send';
