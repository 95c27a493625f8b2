import path from 'node:path';
import { RuleTester } from 'eslint';
import tseslint from 'typescript-eslint';
import { describe, it } from 'vitest';
import { importBoundaries } from './importBoundaries.js';

RuleTester.describe = describe;
RuleTester.it = it;
RuleTester.itOnly = it.only;

// The rule tells folders from root files on disk, so the cases name files of the real tree.
const root = path.join(import.meta.dirname, '../src');
const at = (file) => path.join(root, file);
const options = [{ root }];

const tester = new RuleTester({ languageOptions: { parser: tseslint.parser, ecmaVersion: 2022, sourceType: 'module' } });

const valid = [
  { name: 'a feature takes the core, the shell port and the model', filename: at('interview/actions.ts'), code: "import { usePage } from '../core'; import { errorText } from '../shell'; import { parseSrtCues } from '../model';" },
  { name: 'another feature through its index, named or not', filename: at('interview/actions.ts'), code: "import { runTranscription } from '../transcription'; import { openProject } from '../project/index';" },
  { name: 'its own files, also from a nested folder', filename: at('service/probe/probe.tsx'), code: "import { submitServiceJob } from '..'; import { serviceUrl } from '../request';" },
  { name: 'the core takes the shell port and the model', filename: at('core/context.ts'), code: "import type { ShellPort } from '../shell'; import type { OpenProject } from '../model';" },
  { name: 'a test takes another folder’s test support', filename: at('interview/flow.test.tsx'), code: "import { testPage } from '../transcription/testSupport'; import { testShell } from '../core/testSupport'; import { createFakeShell } from '../shell/fakeShell';" },
  { name: 'stylesheets are imported where they lie', filename: at('interview/ProjectsScreen.tsx'), code: "import '../styles/app.css';" },
  { name: 'root files take any folder’s index', filename: at('App.tsx'), code: "import { Frame } from './frame'; import { createPageContext } from './core';" },
  { name: 'packages are no folder of the page', filename: at('core/Modal.tsx'), code: "import { useId } from 'react';" },
];

const invalid = [
  {
    name: 'an import of another feature’s file',
    filename: at('interview/actions.ts'),
    code: "import { transcriptionStore } from '../transcription/state';",
    errors: [{ message: "'../transcription/state' reaches inside transcription/: import what it offers from transcription/index.ts." }],
  },
  {
    name: 're-exports and dynamic imports of another feature’s files',
    filename: at('interview/index.ts'),
    code: "export * from '../project/session'; export { openingView } from '../project/open'; void import('../project/recent');",
    errors: [{ messageId: 'internal' }, { messageId: 'internal' }, { messageId: 'internal' }],
  },
  {
    name: 'a path that leaves src and comes back in',
    filename: at('interview/actions.ts'),
    code: "import { runTranscription } from '../../src/transcription/run';",
    errors: [{ messageId: 'internal' }],
  },
  {
    name: 'test support taken by code that is not a test',
    filename: at('interview/actions.ts'),
    code: "import { testPage } from '../transcription/testSupport';",
    errors: [{ messageId: 'internal' }],
  },
  {
    name: 'the core importing a feature or a root file',
    filename: at('core/state.ts'),
    code: "import type { OpenProjectHooks } from '../project'; import { App } from '../App';",
    errors: [
      { message: "'../project' is not for core/: the core imports no feature, only the shell port and the model." },
      { messageId: 'layer' },
    ],
  },
  {
    name: 'the shell port importing the core',
    filename: at('shell/realShell.ts'),
    code: "import { isRecord } from '../core';",
    errors: [{ message: "'../core' is not for shell/: the shell port imports nothing else of the page." }],
  },
  {
    name: 'the model importing the shell port',
    filename: at('model/srt.ts'),
    code: "import { errorText } from '../shell';",
    errors: [{ message: "'../shell' is not for model/: the model imports nothing else of the page." }],
  },
];

tester.run('import-boundaries', importBoundaries, {
  valid: valid.map((test) => ({ ...test, options })),
  invalid: invalid.map((test) => ({ ...test, options })),
});
