// One version on the review screen: its header (number, lengths, title, Export…, •••) and,
// while it is expanded, its editor hand-off, read-through and passages.
import { memo, useEffect, useMemo, type MouseEvent } from 'react';
import { openExportDialog, useAppState, usePage, type PageContext } from '../core';
import {
  exportPassages,
  exportSettingsFor,
  formatClockMs,
  selectedSpeechSeconds,
  sourceRangesFor,
  storyLength,
  type Plan,
  type ResolvedCut,
  type SourceRange,
} from '../model';
import { useStoryWork } from '../storyWork';
import type { ProjectView } from './openView';
import { handOffBlocked, versionMenuPlace } from './rules';
import { ScreenSlotView } from './slots';
import { reviewState } from './state';
import { holdTitleDraft, holdVersionDraft, renameVersion } from './versions';

function toggleExpanded(context: PageContext, versionId: string): void {
  context.store.update((state) => ({
    expandedVersions: state.expandedVersions.includes(versionId)
      ? state.expandedVersions.filter((id) => id !== versionId)
      : [...state.expandedVersions, versionId],
  }));
}

function toggleMenu(context: PageContext, versionId: string, event: MouseEvent<HTMLButtonElement>): void {
  if (context.store.get().versionMenuId === versionId) {
    context.store.update({ versionMenuId: null });
    return;
  }
  const place = versionMenuPlace(event.currentTarget.getBoundingClientRect(), {
    width: window.innerWidth,
    height: window.innerHeight,
  });
  reviewState.of(context).update({ menuPlace: place });
  context.store.update({ versionMenuId: versionId });
}

function TitleField({ version }: { version: Plan }) {
  const context = usePage();
  const text = reviewState.use((state) => state.titleText);
  // A title typed and never committed (the field closed by Escape) is not handed over any more.
  useEffect(() => () => holdVersionDraft(context, version.id, null), [context, version.id]);
  // Enter and Escape close the field before it loses the focus; only a field still open renames.
  const renameIfOpen = () => {
    if (context.store.get().editingVersionTitleId === version.id) renameVersion(context, version, reviewState.of(context).get().titleText);
  };
  return (
    <input
      className="version-title-field"
      aria-label="Version title"
      autoFocus
      value={text}
      onChange={(event) => {
        reviewState.of(context).update({ titleText: event.target.value });
        holdTitleDraft(context, version, event.target.value);
      }}
      onKeyDown={(event) => {
        if (event.key === 'Enter') renameIfOpen();
      }}
      onBlur={renameIfOpen}
    />
  );
}

interface HandOffProps {
  view: ProjectView;
  version: Plan;
  number: number;
  ranges: SourceRange[];
  blocked: boolean;
}

function HandOff({ view, version, number, ranges, blocked }: HandOffProps) {
  const { document } = view;
  if (document.premiereSource) {
    const props = {
      premiereSource: document.premiereSource,
      versionId: version.id,
      title: `${document.name} — ${version.title}`,
      ranges,
      audioStream: document.transcription?.audioStream ?? null,
      blocked,
    };
    return <ScreenSlotView slot="premiere-hand-off" props={props} />;
  }
  if (document.finalCutOrigin) {
    const props = {
      versionId: version.id,
      title: `Version ${number} · ${version.title}`,
      ranges,
      exportSettings: document.exportSettings,
      finalCutOrigin: document.finalCutOrigin,
      blocked,
    };
    return <ScreenSlotView slot="final-cut-hand-off" props={props} />;
  }
  if (document.resolveOrigin) return <ScreenSlotView slot="resolve-hand-off" props={{ version, blocked }} />;
  return null;
}

interface VersionBlockProps {
  view: ProjectView;
  version: Plan;
  number: number;
}

function VersionBody({ view, version, number, passages, ranges }: VersionBlockProps & { passages: ResolvedCut[]; ranges: SourceRange[] }) {
  const storyWork = useStoryWork();
  const blocked = handOffBlocked(storyWork, version, passages);
  const settings = useMemo(() => exportSettingsFor(version, view), [version, view]);
  return (
    <div className="version-body">
      <HandOff view={view} version={version} number={number} ranges={ranges} blocked={blocked} />
      <p className="read-through">{passages.map((passage) => passage.quote).join(' ')}</p>
      <ScreenSlotView slot="passage-list" props={{ version, passages, document: view.document, settings }} />
    </div>
  );
}

export const VersionBlock = memo(function VersionBlock({ view, version, number }: VersionBlockProps) {
  const context = usePage();
  const expanded = useAppState((state) => state.expandedVersions.includes(version.id));
  const editingTitle = useAppState((state) => state.editingVersionTitleId === version.id);
  const passages = useMemo(() => exportPassages(version, view), [version, view]);
  const ranges = useMemo(() => sourceRangesFor(version, view), [version, view]);
  return (
    <article className={expanded ? 'version expanded' : 'version'} data-version-id={version.id}>
      <header className="version-header">
        <button type="button" className="version-toggle" aria-expanded={expanded} onClick={() => toggleExpanded(context, version.id)}>
          {`Version ${number} · `}
          <small>
            {`${formatClockMs(storyLength(ranges))} finished · ${formatClockMs(selectedSpeechSeconds(passages))} selected speech`}
          </small>
        </button>
        {editingTitle ? <TitleField version={version} /> : <h2 className="version-title">{version.title}</h2>}
        <span className="version-actions">
          <button type="button" className="quiet" onClick={() => openExportDialog(context, version.id)}>
            Export…
          </button>
          <button
            type="button"
            className="quiet version-menu-button"
            aria-label={`Options for ${version.title}`}
            aria-haspopup="menu"
            onClick={(event) => toggleMenu(context, version.id, event)}
          >
            •••
          </button>
        </span>
      </header>
      {expanded ? <VersionBody view={view} version={version} number={number} passages={passages} ranges={ranges} /> : null}
    </article>
  );
});
