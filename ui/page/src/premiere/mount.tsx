// The frame's Premiere flows and the pairing dialog, mounted for the page's whole life (the
// dialog is held back while the editor setup dialog or Getting started is open), and the
// send card in each expanded version of a project from Premiere.
import { onDemand, registerMount, useAppState } from '../core';
import { registerScreenSlot } from '../review';
import { PremiereFlows } from './PremiereFlows';
import { PremierePairingDialog } from './PremierePairingDialog';
import './premiere.css';

function PairingDialogMount() {
  const defer = useAppState((state) => state.editorSetup.open || state.gettingStartedOpen);
  return <PremierePairingDialog defer={defer} />;
}

registerMount('premiere-pairing', PremiereFlows);
registerMount('premiere-pairing', PairingDialogMount);
registerScreenSlot('premiere-hand-off', onDemand(() => import('./VersionHandOff').then((module) => module.PremiereVersionHandOff)));
