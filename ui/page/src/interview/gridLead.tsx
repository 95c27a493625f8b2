// Cards that another feature puts first in the projects screen's grid, before the recent
// projects (the Transcriber tool's entries). That feature registers its cards when it
// loads, so the projects screen needs nothing of it.
import type { ComponentType } from 'react';

const leading: ComponentType[] = [];

export function registerProjectsGridLead(component: ComponentType): void {
  if (!leading.includes(component)) leading.push(component);
}

export function ProjectsGridLead() {
  return (
    <>
      {leading.map((Cards, index) => (
        <Cards key={index} />
      ))}
    </>
  );
}
