// The review screen of a project with three versions of 40 passages each, in jsdom:
//   cd ui/page && npx vitest bench --run bench/review.bench.ts
// Each sample changes the screen from the projects screen to the review screen (the newest
// version expanded, as opening a project leaves it, or all three) and back; the real
// window's figure comes from node bench/review_screen_bench.mjs. Target: the review screen
// rendered under 100 ms after the screen change.

import { act, render } from '@testing-library/react';
import { createElement } from 'react';
import { bench, describe } from 'vitest';
import { App } from '../src/App';
import { createPageContext } from '../src/core';
import { fixedFreshness, memoryStorage, testShell } from '../src/core/testSupport';
import { newProjectDocument } from '../src/project';
import { cut, transcript, version } from '../src/review/testSupport';

const VERSIONS = 3;
const PASSAGES = 40;

function page() {
  const context = createPageContext(testShell(true, { transcription_status: () => ({ modelInstalled: true }) }), memoryStorage(), fixedFreshness());
  const plans = Array.from({ length: VERSIONS }, (_, v) =>
    version(`v-${VERSIONS - v}`, `Version ${VERSIONS - v}`, Array.from({ length: PASSAGES }, (_, p) => cut(`c-${v}-${p}`, 3 * p + 1 + v))),
  );
  const document = { ...newProjectDocument('Harbour', undefined, undefined, context.fresh), plans };
  context.store.update({ project: { document, folder: '/projects/Harbour', srtText: transcript(3 * PASSAGES + VERSIONS) } });
  render(createElement(App, { context }));
  return { context, plans };
}

describe(`review screen of ${VERSIONS} versions × ${PASSAGES} passages`, () => {
  const shown = page();
  bench('projects → review (newest expanded) → projects', () => {
    act(() => shown.context.store.update({ screen: 'review', expandedVersions: [shown.plans[0]!.id] }));
    act(() => shown.context.store.update({ screen: 'projects' }));
  });
  bench('projects → review (all expanded) → projects', () => {
    act(() => shown.context.store.update({ screen: 'review', expandedVersions: shown.plans.map((plan) => plan.id) }));
    act(() => shown.context.store.update({ screen: 'projects' }));
  });
});
