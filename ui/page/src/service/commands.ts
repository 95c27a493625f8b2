// The native command the service reads the computer's facts with. A command's failure
// rejects with its own error text, unchanged.
import { valid } from '../core';
import type { ShellPort } from '../shell';

/** The native commands this module calls. */
export const COMMAND_NAMES = ['system_info'] as const;

/** What the usage event "app_open" tells of the computer. */
export interface SystemFacts {
  macosVersion: string;
  chip: string;
  memoryGb: number;
}

const SYSTEM_FACTS = valid.withDefault(
  valid.objectOnly({ macosVersion: valid.string, chip: valid.string, memoryGb: valid.number }),
  () => undefined,
);

/** The computer's facts; undefined when the answer lacks one of them. */
export async function askSystemFacts(shell: Pick<ShellPort, 'invoke'>): Promise<SystemFacts | undefined> {
  const info = await shell.invoke<unknown>('system_info');
  return SYSTEM_FACTS.validate(info);
}
