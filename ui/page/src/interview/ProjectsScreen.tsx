import { useAppState, usePage } from '../core';
import type { RecentProject } from '../model';
import { openProject, recentProjects } from '../project';
import { storyOpeningHooks } from '../story';
import { chooseFromProjectsScreen, resetNewInterview } from './actions';
import { ProjectsGridLead } from './gridLead';
import { projectMenuPlace } from './rules';
import { interviewStore } from './state';
import './interview.css';

function chooseTexts(platform: string): { bold: string; small: string } {
  return {
    bold: platform === 'final-cut' ? 'Drag a clip from Final Cut Pro, or choose a recording.' : 'Choose a recording or transcript',
    small:
      platform === 'premiere'
        ? 'Or select a clip in Premiere and click Use selected clip in its Orvane panel.'
        : platform === 'final-cut'
          ? 'One ordinary browser clip · Original media stays linked'
          : 'Create an interview from your local media',
  };
}

function openedDate(openedAt: string): string {
  const time = Date.parse(openedAt);
  return Number.isNaN(time) ? '' : new Date(time).toLocaleDateString();
}

function RecentProjectCard({ entry }: { entry: RecentProject }) {
  const context = usePage();
  return (
    <div className="project-card" data-testid="recent-project" onClick={() => void openProject(context, entry.path, storyOpeningHooks(context))}>
      <button type="button" className="project-card-open">
        <strong>{entry.name}</strong>
        <small>{openedDate(entry.openedAt)}</small>
      </button>
      <button
        type="button"
        className="project-card-options"
        aria-label={`Project options for ${entry.name}`}
        onClick={(event) => {
          event.stopPropagation();
          const rect = event.currentTarget.getBoundingClientRect();
          interviewStore(context).update({
            projectMenuPlace: projectMenuPlace(rect, { width: window.innerWidth, height: window.innerHeight }),
          });
          context.store.update({ projectMenuPath: entry.path });
        }}
      >
        •••
      </button>
    </div>
  );
}

/** The start screen: a choose button and the recent projects. */
export function ProjectsScreen() {
  const context = usePage();
  const platform = useAppState((state) => state.platformPreference.platform);
  const recent = recentProjects.use((state) => state.entries);
  const texts = chooseTexts(platform);
  return (
    <section className="projects-screen" data-screen="projects">
      <h1>Your projects</h1>
      <button
        type="button"
        className="drop-field fcp-drop"
        data-testid="choose-source"
        onClick={() => void chooseFromProjectsScreen(context)}
      >
        <strong>{texts.bold}</strong>
        <small>{texts.small}</small>
      </button>
      <div className="project-grid">
        <ProjectsGridLead />
        {recent.map((entry) => (
          <RecentProjectCard key={entry.path} entry={entry} />
        ))}
        <button
          type="button"
          className="project-card project-card-new"
          aria-label="Create project"
          onClick={() => resetNewInterview(context)}
        >
          ＋
        </button>
      </div>
    </section>
  );
}
