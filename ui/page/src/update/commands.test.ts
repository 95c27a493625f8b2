import { describe, expect, it } from 'vitest';
import { SHELL_COMMANDS } from '../shell';
import { createFakeShell } from '../shell/fakeShell';
import { checkForUpdate } from './commands';

const UNEXPECTED = 'The updater gave an unexpected answer.';

describe("the updater's answer to a check", () => {
  it.each<[string, unknown, { offer: unknown } | { refused: string }]>([
    ['nothing newer', null, { offer: null }],
    ['a version with notes', { version: '0.2.0', notes: 'Faster exports.' }, { offer: { version: '0.2.0', notes: 'Faster exports.' } }],
    ['notes that are no text read as none, other members are not handed on', { version: '0.2.0', notes: 3, size: 9 }, { offer: { version: '0.2.0', notes: null } }],
    ['an empty version', { version: '' }, { refused: UNEXPECTED }],
    ['a version that is no text', { version: 2 }, { refused: UNEXPECTED }],
    ['a list', ['0.2.0'], { refused: UNEXPECTED }],
    ['text', '0.2.0', { refused: UNEXPECTED }],
  ])('%s', async (_name, answer, expected) => {
    const check = checkForUpdate(createFakeShell({ [SHELL_COMMANDS.updaterCheck]: answer }));
    if ('refused' in expected) await expect(check).rejects.toThrow(expected.refused);
    else await expect(check).resolves.toEqual(expected.offer);
  });
});
