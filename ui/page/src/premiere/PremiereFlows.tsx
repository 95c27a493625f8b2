// What the page frame runs for Premiere for the page's whole life: the status source, the
// pick-up of incoming clip requests and the workflow heartbeat. It shows nothing itself.
import { usePage } from '../core';
import { usePremiereRequestPickUp } from './requests';
import { usePremiereStatus } from './statusPoll';
import { useWorkflowHeartbeat } from './workflow';

export function PremiereFlows() {
  const context = usePage();
  usePremiereStatus();
  usePremiereRequestPickUp(context);
  useWorkflowHeartbeat(context);
  return null;
}
