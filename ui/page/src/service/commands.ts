// The native command the service reads the computer's facts with. A command's failure
// rejects with its own error text, unchanged.
import { isRecord } from '../core';
import type { ShellPort } from '../shell';

/** The native commands this module calls. */
export const COMMAND_NAMES = ['system_info'] as const;

/** What the usage event "app_open" tells of the computer. */
export interface SystemFacts {
  macosVersion: string;
  chip: string;
  memoryGb: number;
}

/** The computer's facts; undefined when the answer lacks one of them. */
export async function askSystemFacts(shell: Pick<ShellPort, 'invoke'>): Promise<SystemFacts | undefined> {
  const info = await shell.invoke<unknown>('system_info');
  if (isRecord(info) && typeof info.macosVersion === 'string' && typeof info.chip === 'string' && typeof info.memoryGb === 'number') {
    return { macosVersion: info.macosVersion, chip: info.chip, memoryGb: info.memoryGb };
  }
  return undefined;
}
