import { createRoot } from 'react-dom/client';
import { App } from './App';
import { createPageContext } from './frame/createPage';
import { FailureBoundary } from './frame/FailureBoundary';
import { createShellPort } from './shell';
import { linkWebFonts } from './styles/fonts';
import './styles/app.css';

linkWebFonts();
const root = document.getElementById('root');
if (root) {
  const context = createPageContext(createShellPort());
  createRoot(root).render(
    <FailureBoundary>
      <App context={context} />
    </FailureBoundary>,
  );
}
