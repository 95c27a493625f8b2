// Places on the vision and review screens that other features fill: the editor hand-offs
// of a version (each shown only for a project from that editor), the passage list of an
// expanded version, and the panel that replaces the brief editor after a failed
// transcription. A place with nothing registered shows nothing.
import type { ComponentType } from 'react';
import type { EffectiveExportSettings, ExportSettings, JsonValue, Plan, ProjectDocument, ResolvedCut, SourceRange, StoredClipOrigin } from '../model';

export interface PremiereHandOffProps {
  premiereSource: Record<string, JsonValue>;
  versionId: string;
  /** The project name, " — " and the version title. */
  title: string;
  ranges: SourceRange[];
  /** The audio stream of the project's transcription; null when it has none. */
  audioStream: number | null;
  blocked: boolean;
}

export interface FinalCutHandOffProps {
  versionId: string;
  /** "Version ", the version's number, " · " and its title. */
  title: string;
  ranges: SourceRange[];
  /** The project's export settings, without the version's own timing settings. */
  exportSettings: ExportSettings;
  finalCutOrigin: StoredClipOrigin;
  blocked: boolean;
}

export interface ResolveHandOffProps {
  version: Plan;
  blocked: boolean;
}

export interface PassageListProps {
  version: Plan;
  /** The version's passages as shown: merged, resolved, each with its quote as transcript. */
  passages: ResolvedCut[];
  document: ProjectDocument;
  settings: EffectiveExportSettings | undefined;
}

export interface ScreenSlots {
  'premiere-hand-off': PremiereHandOffProps;
  'final-cut-hand-off': FinalCutHandOffProps;
  'resolve-hand-off': ResolveHandOffProps;
  'passage-list': PassageListProps;
  'transcription-failure': Record<string, never>;
}

export type ScreenSlot = keyof ScreenSlots;

const registered = new Map<ScreenSlot, ComponentType<never>[]>();

/** Shows `component` at `slot`, after anything registered there before. */
export function registerScreenSlot<S extends ScreenSlot>(slot: S, component: ComponentType<ScreenSlots[S]>): void {
  registered.set(slot, [...(registered.get(slot) ?? []), component as ComponentType<never>]);
}

export function ScreenSlotView<S extends ScreenSlot>({ slot, props }: { slot: S; props: ScreenSlots[S] }) {
  const components = (registered.get(slot) ?? []) as ComponentType<ScreenSlots[S]>[];
  return (
    <>
      {components.map((Component, index) => (
        <Component key={index} {...props} />
      ))}
    </>
  );
}
