// A page for the browser tests of the service client: the real client and the real
// "Privacy & data" dialog, with the story job calls reachable from the test through
// window.__serviceProbe. Built only by those tests, never part of the app.
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import {
  acknowledgeServiceJob,
  heldServiceCredential,
  holdServiceCredential,
  PrivacyDataDialog,
  PrivacyNotice,
  readUsageQueue,
  recordUsage,
  startServiceSession,
  submitServiceJob,
  useServiceCredential,
  type JobStage,
  type ServiceJobRequest,
  type UsageEventData,
  type UsageEventName,
} from '..';
import { createPageContext, PageContextProvider } from '../../core';
import { createShellPort } from '../../shell';

const context = createPageContext(createShellPort());

async function submit(request: ServiceJobRequest) {
  const credential = heldServiceCredential(context);
  if (!credential) throw new Error('no credential');
  const stages: JobStage[] = [];
  const progress: string[] = [];
  let jobId = '';
  const result = await submitServiceJob(
    credential,
    request,
    (stage) => stages.push(stage),
    (id) => {
      jobId = id;
    },
    (value) => progress.push(value),
  );
  acknowledgeServiceJob(credential, jobId);
  return { jobId, result, stages, progress };
}

declare global {
  interface Window {
    __serviceProbe?: unknown;
  }
}

window.__serviceProbe = {
  submit,
  record: <Name extends UsageEventName>(name: Name, data: UsageEventData[Name]) =>
    recordUsage(context, name, data),
  queue: () => readUsageQueue(context.storage),
};

function Probe() {
  const credential = useServiceCredential();
  const [toast, setToast] = useState('');
  const [noticeOpen, setNoticeOpen] = useState(false);
  return (
    <main>
      <p data-testid="session">{credential ? 'ready' : 'none'}</p>
      <p data-testid="toast">{toast}</p>
      <PrivacyNotice open={noticeOpen} onClose={() => setNoticeOpen(false)} />
      <PrivacyDataDialog
        open
        onClose={() => undefined}
        storage={context.storage}
        credential={credential}
        onCredentialChange={(changed) => holdServiceCredential(context, changed)}
        onToast={setToast}
        onReadNotice={() => setNoticeOpen(true)}
      />
    </main>
  );
}

void startServiceSession(context);
createRoot(document.getElementById('root')!).render(
  <PageContextProvider value={context}>
    <Probe />
  </PageContextProvider>,
);
