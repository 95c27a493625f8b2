// The page's root: the shared context around the frame.
import type { PageContext } from './frame/context';
import { Frame } from './frame/Frame';
import { PageContextProvider } from './frame/pageContext';

export function App({ context }: { context: PageContext }) {
  return (
    <PageContextProvider value={context}>
      <Frame />
    </PageContextProvider>
  );
}
