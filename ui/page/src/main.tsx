import { createRoot } from 'react-dom/client';
import { App } from './App';
import { createPageContext } from './core';
import { FailureBoundary } from './frame';
import './finalCut/register';
import { startServiceSession } from './service';
import { createShellPort } from './shell';
import { linkWebFonts } from './styles';
import './styles/app.css';

linkWebFonts();
const root = document.getElementById('root');
if (root) {
  const context = createPageContext(createShellPort());
  // Inside the shell the page asks the story service for its credential once at start;
  // outside it this does nothing.
  void startServiceSession(context.shell);
  createRoot(root).render(
    <FailureBoundary>
      <App context={context} />
    </FailureBoundary>,
  );
}
