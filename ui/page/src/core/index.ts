// The page's core: the page context every feature is handed (shell port, shared store,
// page storage, clock), the shared state of the frame, and the primitives the screens and
// dialogs build on. It imports no feature; features import it, the shell port and the
// model, and each other only through their index.ts.
//
// A feature adds, inside its own folder:
//   its state slice   `export const thing = defineSlice((context) => ({ ...first values }))`;
//                     `thing.of(context)` is this page's store, `thing.use(select)` reads it
//                     in a component. Members the frame itself opens or sets stay in AppState.
//   per-page values   `const runs = perPage(() => ({ count: 0 }))`: a module's own value for
//                     each page that nothing renders from, `runs(context.store)`.
//   its mounts        a `mount.tsx` that calls `registerMount(place, Component, shownWhile?)`
//                     for a place of MOUNT_PLACES; the page loads every feature's mount.tsx
//                     at start (../features.ts), so nothing outside the folder changes. A
//                     screen or dialog that the first screen does not show is registered as
//                     `onDemand(() => import('./It').then((m) => m.It))`: its code loads
//                     when it is first shown.
//   a work            `const end = beginWork(context, 'export')` when the work starts and
//                     `end()` in a `finally`; the page is busy (`useBusy`, `isBusy`) while any
//                     work runs, and `worksRunning(state, ...kinds)` counts a feature's own.
// Any screen opens the export dialog on a version with `openExportDialog(context, versionId)`.
export type { PageContext } from './context';
export { pageStorage } from './context';
export { createPageContext } from './createPage';
export { systemFreshness, type Freshness } from './fresh';
export { createStore, type Store } from './store';
export { PageContextProvider, usePage, useAppState } from './pageContext';
export {
  initialState,
  type AppState,
  type AppStore,
  type Screen,
  type EditorSetupMode,
  type SpeechModelId,
  type TranscriptionStatus,
  EXPORT_FORMATS,
  type ExportFormat,
  type ExportDialogState,
  type WorkKind,
  type WorkCounts,
} from './state';
export {
  PLATFORM_SETUP_KEY,
  PERSONALISATION_KEY,
  PLATFORM_IDS,
  SOURCE_TYPE_IDS,
  DEFAULT_PLATFORM_SETUP,
  DEFAULT_PERSONALISATION,
  readPlatformSetup,
  savePlatformSetup,
  readPersonalisation,
  savePersonalisation,
  type PlatformId,
  type SourceTypeId,
  type PlatformSetup,
  type Personalisation,
} from './preferences';
export { defineSlice, perPage, type Slice, type PageKey } from './slice';
export { storedValue, storeValue } from './storedValue';
export { MOUNT_PLACES, registerMount, MountedAt, type MountPlace } from './mounts';
export { onDemand, loadEveryOnDemand, type OnDemand } from './onDemand';
export { beginWork, worksRunning, isBusy, useBusy, useWorkRunning } from './busy';
export { openExportDialog, closeExportDialog } from './exportDialog';
export { showToast, toastError, setImportAlert } from './messages';
export { holdListener, readPayloads, useShellEvent, type ShellListening } from './shellEvents';
export { useStatusPoll, type StatusPoll } from './statusPoll';
export { Modal, type ModalProps } from './Modal';
export { Options, type Choice } from './Options';
export { placeMenu, type MenuReach } from './menuPlace';
export * as valid from './validate';
export {
  pathText,
  readOrThrow,
  ValidationError,
  type Expected,
  type Validator,
  type Validated,
  type Problem,
  type PathStep,
} from './validate';
