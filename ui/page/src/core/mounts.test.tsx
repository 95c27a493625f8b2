import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createPageContext } from './createPage';
import { MOUNT_PLACES, MountedAt, registerMount } from './mounts';
import { PageContextProvider } from './pageContext';
import { fixedFreshness, memoryStorage, testShell } from './testSupport';

afterEach(cleanup);

const Marker = (name: string) => () => <i>{name}</i>;

describe('mount places', () => {
  it('put components in the order of the places, whatever order they were registered in', () => {
    registerMount('passage-picker', Marker('picker'));
    registerMount('help', Marker('help'), (state) => state.helpOpen);
    registerMount('update-banner', Marker('banner'));
    registerMount('help', Marker('help, second'));
    const context = createPageContext(testShell(), memoryStorage(), fixedFreshness());
    const { container } = render(
      <PageContextProvider value={context}>
        {MOUNT_PLACES.map((place) => (
          <MountedAt key={place} place={place} />
        ))}
      </PageContextProvider>,
    );
    const shown = () => [...container.querySelectorAll('i')].map((marker) => marker.textContent);
    expect(shown()).toEqual(['banner', 'help, second', 'picker']);
    act(() => context.store.update({ helpOpen: true }));
    expect(shown()).toEqual(['banner', 'help', 'help, second', 'picker']);
  });
});
