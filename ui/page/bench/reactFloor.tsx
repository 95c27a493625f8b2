// The cold-start benchmark's React floor: a page that loads React, renders one element at
// once (as the application's page renders its first screen) and then posts the probe
// message. Built into one script by reactFloor.config.ts; never part of the application.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';

interface ProbeWindow {
  webkit: { messageHandlers: { probe: { postMessage(message: string): void } } };
}

const root = createRoot(document.getElementById('root')!);
flushSync(() => root.render(<div>Floor</div>));
(window as unknown as ProbeWindow).webkit.messageHandlers.probe.postMessage('ready');
