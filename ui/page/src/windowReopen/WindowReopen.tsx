import { useEffect } from 'react';
import { usePage } from '../core';
import { reopenWindowView } from './reopen';
import { followWindowView, readWindowView } from './view';

/** Shows nothing: keeps the window's view stored, and shows it again in a reopened page. */
export function WindowReopen() {
  const context = usePage();
  useEffect(() => {
    // Read before the first change of this page replaces it.
    const previous = context.shell.reopened ? readWindowView(context.storage) : null;
    const stop = followWindowView(context);
    if (context.shell.reopened) void reopenWindowView(context, previous);
    return stop;
  }, [context]);
  return null;
}
