// The privacy notice and the "Privacy & data" dialog of the hosted service, each shown by
// its flag; closing clears the flag.
import { showToast, useAppState, usePage } from '../core';
import { holdServiceCredential, PrivacyDataDialog, PrivacyNotice, useServiceCredential } from '../service';

export function PrivacyMounts() {
  const context = usePage();
  const { store } = context;
  const noticeOpen = useAppState((state) => state.privacyNoticeOpen);
  const dataOpen = useAppState((state) => state.privacyDataOpen);
  const credential = useServiceCredential();
  return (
    <>
      <PrivacyNotice open={noticeOpen} onClose={() => store.update({ privacyNoticeOpen: false })} />
      <PrivacyDataDialog
        open={dataOpen}
        onClose={() => store.update({ privacyDataOpen: false })}
        storage={context.storage}
        credential={credential}
        onCredentialChange={(changed) => holdServiceCredential(context, changed)}
        onToast={(text) => showToast(context, text)}
        onReadNotice={() => store.update({ privacyNoticeOpen: true })}
      />
    </>
  );
}
