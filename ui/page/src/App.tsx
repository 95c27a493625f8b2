// The page's root: the shared context around the frame, with every feature's mounts.
import { PageContextProvider, type PageContext } from './core';
import { Frame } from './frame';
import './features';

export function App({ context }: { context: PageContext }) {
  return (
    <PageContextProvider value={context}>
      <Frame />
    </PageContextProvider>
  );
}
