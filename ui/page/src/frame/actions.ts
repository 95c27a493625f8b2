// What the frame's buttons, keys and dialog callbacks do to the shared state.
import {
  savePersonalisation,
  savePlatformSetup,
  toastError,
  type AppState,
  type EditorSetupMode,
  type PageContext,
  type PlatformId,
  type SourceTypeId,
} from '../core';
import { openProject, projectCommands, saveProjectInBackground } from '../project';
import { storyOpeningHooks } from '../story';

/** The header's brand button: back to the overview, saving the open project on the way. */
export function goToProjectOverview(context: PageContext): void {
  if (context.store.get().project) saveProjectInBackground(context);
  context.store.update({ screen: 'projects' });
}

/** The drawer's "Open saved project": pick a project.json and open it. */
export async function openSavedProject(context: PageContext): Promise<void> {
  let path: string | null;
  try {
    path = await projectCommands(context.shell).chooseProjectFile();
  } catch (error) {
    toastError(context, error);
    return;
  }
  if (path) await openProject(context, path, storyOpeningHooks(context));
}

export function openEditorSetup(context: PageContext, mode: EditorSetupMode, initialPlatform: PlatformId | null = null): void {
  context.store.update({ editorSetup: { open: true, mode, initialPlatform } });
}

/**
 * The editor setup dialog is done: in its preference mode the platform becomes the stored
 * preference. In every mode the dialog closes and the overview shows.
 */
export function choosePlatform(
  context: PageContext,
  platform: PlatformId,
  save: boolean,
  recordUsageEvent?: (name: string, data: Record<string, unknown>) => void,
): void {
  const patch: Partial<AppState> = {
    editorSetup: { open: false, mode: context.store.get().editorSetup.mode, initialPlatform: null },
    screen: 'projects',
  };
  if (save) {
    patch.platformPreference = savePlatformSetup(context.storage, platform);
    recordUsageEvent?.('platform_selected', { platform });
  }
  context.store.update(patch);
}

/** Getting started finished: its answers are stored, and a first preference with them. */
export function finishGettingStarted(context: PageContext, platforms: PlatformId[], sources: SourceTypeId[]): void {
  const patch: Partial<AppState> = {
    personalisation: savePersonalisation(context.storage, platforms, sources),
    gettingStartedOpen: false,
    screen: 'projects',
  };
  if (!context.store.get().platformPreference.completed) {
    const preferred = platforms.find((platform) => platform !== 'recording') ?? 'recording';
    patch.platformPreference = savePlatformSetup(context.storage, preferred);
  }
  context.store.update(patch);
}

/**
 * Once the welcome record is known (inside the shell only): a user who already chose a
 * platform has the Getting-started answers completed silently; anyone else sees Getting
 * started.
 */
export function checkPersonalisation(context: PageContext): void {
  const { personalisation, platformPreference } = context.store.get();
  if (personalisation.completed) return;
  if (platformPreference.completed) {
    context.store.update({
      personalisation: savePersonalisation(context.storage, [platformPreference.platform], []),
    });
  } else {
    context.store.update({ gettingStartedOpen: true });
  }
}

/** Escape closes the guide and the menus and ends the editing of a version title. */
export function closeOnEscape(context: PageContext): void {
  const state = context.store.get();
  if (!state.guideOpen && state.versionMenuId === null && state.projectMenuPath === null && state.editingVersionTitleId === null) {
    return;
  }
  context.store.update({ guideOpen: false, versionMenuId: null, projectMenuPath: null, editingVersionTitleId: null });
}
