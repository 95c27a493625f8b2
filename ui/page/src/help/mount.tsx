// Help and Getting started, each while the frame's flag for it is set; the frame's actions
// carry out Getting started's answers.
import { onDemand, registerMount, usePage, useAppState } from '../core';
import { finishGettingStarted, openEditorSetup } from '../frame';
import { downloadModel, isDownloading } from '../transcription';
import { GettingStarted } from './GettingStarted';
import './help.css';

const HelpDialog = onDemand(() => import('./HelpDialog').then((module) => module.HelpDialog));

function HelpMount() {
  const context = usePage();
  return <HelpDialog onClose={() => context.store.update({ helpOpen: false })} />;
}

function GettingStartedMount() {
  const context = usePage();
  const welcomeName = useAppState((state) => state.welcomeName);
  return (
    <GettingStarted
      welcomeName={welcomeName || 'there'}
      download={() => {
        if (isDownloading(context) || context.store.get().modelStatus?.modelInstalled === true) return;
        void downloadModel(context);
      }}
      connect={(editor) => openEditorSetup(context, 'preference', editor)}
      done={(editors, sources) => finishGettingStarted(context, editors, sources)}
    />
  );
}

registerMount('help', HelpMount, (state) => state.helpOpen);
registerMount('getting-started', GettingStartedMount, (state) => state.gettingStartedOpen);
