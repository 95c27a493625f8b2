// Puts the Final Cut Pro hand-off on the page: the drag card of each version, the source
// bar and event listeners above the header, and the clip actions the new-interview dialog calls.
import { onDemand, registerMount } from '../core';
import { registerInterviewEditorBridge } from '../interview';
import { registerScreenSlot } from '../review';
import { importFinalCutClip, locateFinalCutRecording } from './clipImport';
import { FinalCutEvents } from './events';
import './finalCut.css';
import { FinalCutSourceBar } from './SourceBar';
import { parseFcpTime } from './time';

registerScreenSlot('final-cut-hand-off', onDemand(() => import('./DragCard').then((module) => module.FinalCutDragCard)));
registerMount('final-cut-source-bar', FinalCutEvents);
registerMount('final-cut-source-bar', FinalCutSourceBar);
registerInterviewEditorBridge({ importFinalCutClip, locateFinalCutRecording, parseFinalCutTime: parseFcpTime });
