import { useAppState, usePage, type PageContext } from '../core';
import { resetNewInterview } from '../interview';
import { openEditorSetup, openSavedProject } from './actions';
import { BrandName } from './Brand';
import { MenuIcon, type MenuIconName } from './icons';

interface Entry {
  text: string;
  icon: MenuIconName;
  act(context: PageContext): void;
}

interface Group {
  label: string;
  title: string;
  entries: Entry[];
}

function groups(projectOpen: boolean): Group[] {
  return [
    {
      label: 'Projects',
      title: 'Projects',
      entries: [
        { text: 'New interview', icon: 'plus', act: (c) => resetNewInterview(c) },
        { text: 'Your projects', icon: 'folder', act: (c) => c.store.update({ screen: 'projects' }) },
        { text: 'Open saved project', icon: 'import', act: (c) => void openSavedProject(c) },
        ...(projectOpen
          ? [{ text: 'Project settings', icon: 'sliders', act: (c) => c.store.update({ projectSettingsOpen: true }) } satisfies Entry]
          : []),
      ],
    },
    {
      label: 'Tools',
      title: 'Tools',
      entries: [
        { text: 'Transcriber Orvane', icon: 'wave', act: (c) => c.store.update({ transcriberToolOpen: true }) },
      ],
    },
    {
      label: 'Setup',
      title: 'Setup',
      entries: [
        { text: 'Editing platforms & connections', icon: 'link', act: (c) => openEditorSetup(c, 'connections') },
        { text: 'Add connection', icon: 'plus', act: (c) => openEditorSetup(c, 'add') },
        { text: 'App settings', icon: 'sliders', act: (c) => c.store.update({ appSettingsOpen: true }) },
      ],
    },
    {
      label: 'Demo and privacy',
      title: 'Demo & privacy',
      entries: [{ text: 'Privacy & data', icon: 'shield', act: (c) => c.store.update({ privacyDataOpen: true }) }],
    },
    {
      label: 'Help',
      title: 'Help',
      entries: [
        { text: 'Help & how it works', icon: 'help', act: (c) => c.store.update({ helpOpen: true }) },
        { text: 'Personalise setup', icon: 'tour', act: (c) => c.store.update({ gettingStartedOpen: true }) },
      ],
    },
  ];
}

/** The menu drawer; open until an entry, the backdrop or the close button closes it. */
export function Drawer() {
  const context = usePage();
  const projectOpen = useAppState((state) => state.project !== null);
  const close = () => context.store.update({ drawerOpen: false });
  return (
    <>
      <button type="button" className="drawer-scrim" aria-label="Close menu" onClick={close} />
      <aside className="drawer" aria-label="Main menu">
        <button type="button" className="drawer-close" aria-label="Close menu" onClick={close}>
          ×
        </button>
        <BrandName className="drawer-brand" />
        <nav>
          {groups(projectOpen).map((group) => (
            <section key={group.label} className="drawer-group" aria-label={group.label}>
              <small>{group.title}</small>
              {group.entries.map((entry) => (
                <button
                  key={entry.text}
                  type="button"
                  className="drawer-item"
                  onClick={() => {
                    close();
                    entry.act(context);
                  }}
                >
                  <MenuIcon name={entry.icon} />
                  <span>{entry.text}</span>
                </button>
              ))}
            </section>
          ))}
        </nav>
      </aside>
    </>
  );
}
