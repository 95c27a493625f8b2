import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { createPageContext } from './core';
import { FailureBoundary } from './frame';
import { answerCloseRequests, takeOrvanesRecentList } from './project';
import './finalCut/register';
import { startServiceSession } from './service';
import { createShellPort } from './shell';
import { linkWebFonts } from './styles';
import './styles/app.css';

linkWebFonts();
const root = document.getElementById('root');
if (root) {
  const context = createPageContext(createShellPort());
  // The first render runs now rather than in a later task, so the first screen's effects,
  // and with them its first commands, go out before the first paint rather than after it.
  const reactRoot = createRoot(root);
  flushSync(() =>
    reactRoot.render(
      <FailureBoundary>
        <App context={context} />
      </FailureBoundary>,
    ),
  );
  // Inside the shell the page asks the story service for its credential once at start;
  // outside it this does nothing. Nothing on the first screen waits for it (no credential
  // is held while it connects), so it goes out after the first screen's own commands.
  void startServiceSession(context);
  // Orvane's own copy of the list of projects, which outlives a page storage lost to a full disk.
  void takeOrvanesRecentList(context);
  // Inside the shell, the application ends only once the page has stored what it holds.
  if (context.shell.insideShell) void answerCloseRequests(context);
}
