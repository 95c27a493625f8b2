// The page's failure boundary: a failure while rendering replaces the whole page with the
// start-up failure page until the page is loaded again.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { FAILURE_HEADING, FAILURE_REQUEST, failureMessage } from '../startup';

interface State {
  error: { value: unknown } | null;
}

export class FailureBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: { value: error } };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('Orvane startup error', error, info.componentStack);
  }

  render(): ReactNode {
    if (!this.state.error) return this.props.children;
    return (
      <main style={{ padding: '32px', fontFamily: 'system-ui, -apple-system, sans-serif', color: '#2c213b' }}>
        <h1>{FAILURE_HEADING}</h1>
        <p>{failureMessage(this.state.error.value)}</p>
        <p>{FAILURE_REQUEST}</p>
      </main>
    );
  }
}
