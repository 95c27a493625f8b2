import { useEffect, useState } from 'react';
import { invoke, isInsideShell } from './shell/bridge';

// A first page: shows whether it runs inside the shell and answers one command.
export function App() {
  const [status, setStatus] = useState(isInsideShell() ? 'Connecting…' : 'Open the installed Orvane desktop app.');
  useEffect(() => {
    if (!isInsideShell()) return;
    invoke<unknown>('system_info')
      .then(() => setStatus('Ready'))
      .catch((error: unknown) => setStatus(String(error)));
  }, []);
  return (
    <main className="app-shell">
      <h1>Orvane</h1>
      <p data-testid="shell-status">{status}</p>
    </main>
  );
}
