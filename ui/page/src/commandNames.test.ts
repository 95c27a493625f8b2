// @vitest-environment node
// Every command the page sends is one its module lists in `COMMAND_NAMES` (the shell's own
// in SHELL_COMMANDS), and every event it listens to one its module lists in `EVENT_NAMES`
// (the shell's own are the *_EVENT constants of shell/commands.ts): the native command test
// checks those lists against the native table and the native event names, so a name used
// without being listed would fail only when the user gets there (a command "not found", an
// event that never comes). The calls are read with the TypeScript checker, which sees a name
// through a constant, a variable or a parameter typed as a union of names, however the call
// is laid out.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { CLOSE_REQUEST_EVENT, DROP_EVENT, SHELL_COMMANDS, UPDATER_PROGRESS_EVENT } from './shell';

const SOURCE_ROOT = path.dirname(fileURLToPath(import.meta.url));

interface Call {
  /** Relative to the page's src folder. */
  file: string;
  line: number;
  /** The names the call can send; null when its name is not a known text. */
  names: string[] | null;
}

/** The string literals `type` stands for; null for any other type (`string` included). */
function literalNames(type: ts.Type): string[] | null {
  const members = type.isUnion() ? type.types : [type];
  const names: string[] = [];
  for (const member of members) {
    if (!member.isStringLiteral()) return null;
    names.push(member.value);
  }
  return names;
}

/** The port's two ways to name the native side: commands sent, and events listened to. */
type Method = 'invoke' | 'listen';

function isCallOf(callee: ts.Expression, method: Method): boolean {
  if (ts.isIdentifier(callee)) return callee.text === method;
  return ts.isPropertyAccessExpression(callee) && callee.name.text === method;
}

/** Every `method(…)` and `….method(…)` call in the given files, in their order. */
function callsOf(method: Method, program: ts.Program, files: readonly string[], root: string): Call[] {
  const checker = program.getTypeChecker();
  const calls: Call[] = [];
  for (const fileName of files) {
    const source = program.getSourceFile(fileName);
    if (!source) throw new Error(`${fileName} is not in the program`);
    const visit = (node: ts.Node): void => {
      if (ts.isCallExpression(node) && isCallOf(node.expression, method)) {
        const first = node.arguments[0];
        calls.push({
          file: path.relative(root, fileName),
          line: source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1,
          names: first ? literalNames(checker.getTypeAtLocation(first)) : null,
        });
      }
      ts.forEachChild(node, visit);
    };
    visit(source);
  }
  return calls;
}

const FIXTURE_OPTIONS: ts.CompilerOptions = { target: ts.ScriptTarget.ES2022, strict: true, noEmit: true };
const fixtureHost = ts.createCompilerHost(FIXTURE_OPTIONS);
// The standard library is read once for all the small sources.
const libraryFiles = new Map<string, ts.SourceFile | undefined>();

/** The calls in small sources given as text, over the standard library only. */
function callsInTexts(texts: Record<string, string>, method: Method = 'invoke'): Call[] {
  const root = path.resolve('/fixture');
  const files = Object.keys(texts).map((name) => path.join(root, name));
  const text = (fileName: string) => texts[path.relative(root, fileName)];
  const program = ts.createProgram(files, FIXTURE_OPTIONS, {
    ...fixtureHost,
    fileExists: (fileName) => text(fileName) !== undefined || fixtureHost.fileExists(fileName),
    directoryExists: (folder) => folder === root || ts.sys.directoryExists(folder),
    readFile: (fileName) => text(fileName) ?? fixtureHost.readFile(fileName),
    getSourceFile: (fileName, language) => {
      const given = text(fileName);
      if (given !== undefined) return ts.createSourceFile(fileName, given, language, true);
      if (!libraryFiles.has(fileName)) libraryFiles.set(fileName, fixtureHost.getSourceFile(fileName, language));
      return libraryFiles.get(fileName);
    },
  });
  return callsOf(method, program, files, root);
}

/** The page's own sources (not its tests or their support) in a program with its settings. */
function pageProgram(): { program: ts.Program; files: string[] } {
  const configPath = path.join(SOURCE_ROOT, '..', 'tsconfig.json');
  const config = ts.getParsedCommandLineOfConfigFile(configPath, {}, { ...ts.sys, onUnRecoverableConfigFileDiagnostic: () => {} });
  if (!config) throw new Error('tsconfig.json cannot be read');
  const files = config.fileNames.filter((fileName) => {
    const relative = path.relative(SOURCE_ROOT, fileName);
    if (relative.startsWith('..') || !/\.tsx?$/.test(relative)) return false;
    return !relative.split(path.sep).some((part) => /\.test\.|^testSupport|^fake[A-Z]/.test(part));
  });
  return { program: ts.createProgram(files, { ...config.options, noEmit: true }), files };
}

const modules = import.meta.glob<{ COMMAND_NAMES?: readonly string[]; EVENT_NAMES?: readonly string[] }>('./*/commands.ts', {
  eager: true,
});

/** What each method calls a name, and the list of a module that names them. */
const KINDS = {
  invoke: { list: 'COMMAND_NAMES', verb: 'sends', noun: 'command', shell: Object.values(SHELL_COMMANDS) },
  listen: { list: 'EVENT_NAMES', verb: 'listens to', noun: 'event', shell: [CLOSE_REQUEST_EVENT, DROP_EVENT, UPDATER_PROGRESS_EVENT] },
} as const;

/** Each folder's listed names for `method`; the shell's are its own constants. */
function listedNames(method: Method): Map<string, readonly string[]> {
  const kind = KINDS[method];
  const listed = new Map<string, readonly string[]>([['shell', kind.shell]]);
  for (const [file, module] of Object.entries(modules)) {
    const folder = file.split('/')[1] ?? '';
    if (folder === 'shell') continue;
    const names = module[kind.list];
    // A module that listens to nothing need not say so.
    if (!names && method === 'listen') continue;
    if (!names) throw new Error(`${file} lists no ${kind.list}`);
    listed.set(folder, names);
  }
  return listed;
}

/** What is wrong with the page's calls of `method` against the lists of their modules. */
function problemsOf(method: Method, calls: readonly Call[], listed: Map<string, readonly string[]>): string[] {
  const { verb, noun, list } = KINDS[method];
  const problems: string[] = [];
  const called = new Map<string, Set<string>>();
  for (const call of calls) {
    const where = `${call.file}:${call.line}`;
    const [folder = '', file] = call.file.split(path.sep);
    // The shell port forwards whatever name it is given; its callers are read instead.
    if (folder === 'shell' && call.names === null) continue;
    if (folder !== 'shell' && file !== 'commands.ts') problems.push(`${where} ${verb} a ${noun} outside its folder's commands.ts`);
    if (call.names === null) {
      problems.push(`${where} ${verb} a name that is not a known text`);
      continue;
    }
    const names = listed.get(folder) ?? [];
    for (const name of call.names) {
      if (!names.includes(name)) problems.push(`${where} ${verb} "${name}", which ${folder}/commands.ts does not list in ${list}`);
      called.set(folder, (called.get(folder) ?? new Set()).add(name));
    }
  }
  // The shell's own names are used by the features that need them too (the updater's).
  const calledAnywhere = new Set([...called.values()].flatMap((names) => [...names]));
  for (const [folder, names] of listed) {
    for (const name of names) {
      const used = folder === 'shell' ? calledAnywhere.has(name) : called.get(folder)?.has(name);
      if (!used) problems.push(`${folder}/commands.ts lists "${name}", which it never ${verb === 'sends' ? 'sends' : 'listens to'}`);
    }
  }
  return problems;
}

// Reading the whole page with the checker outlasts the default timeout on a loaded machine.
describe('the commands the page sends', { timeout: 120_000 }, () => {
  it.each([
    [
      'a literal, with and without a generic, across lines',
      { 'a.ts': "declare const shell: any;\nshell.invoke('plain');\nshell\n  .invoke<unknown>(\n    'split', {});\n" },
      [['plain'], ['split']],
    ],
    [
      "a constant's member declared in another file, and a variable",
      {
        'names.ts': "export const COMMANDS = { openEditor: 'open_editor' } as const;\n",
        'a.ts': "import { COMMANDS } from './names';\ndeclare function invoke(name: string): void;\nconst name = 'by_variable';\ninvoke(COMMANDS.openEditor);\ninvoke(name);\n",
      },
      [['open_editor'], ['by_variable']],
    ],
    [
      'a parameter typed as a union of names',
      { 'a.ts': "declare const shell: any;\nfunction render(command: 'render_video' | 'render_audio') {\n  return shell.invoke(command);\n}\n" },
      [['render_video', 'render_audio']],
    ],
    [
      'a name that is any text is no known name',
      { 'a.ts': "declare const shell: any;\nexport const forward = (command: string) => shell.invoke(command);\n" },
      [null],
    ],
    [
      'comments and look-alike names call nothing',
      { 'a.ts': "declare function reinvoke(name: string): void;\n// shell.invoke('left_out');\n/** invoke('in_documentation') */\nreinvoke('not_a_call');\nconst url = 'https://invoke(x)';\n" },
      [],
    ],
  ])('the reading of calls: %s', (_name, texts, expected) => {
    expect(callsInTexts(texts).map((call) => call.names)).toEqual(expected);
  });

  it('the reading of calls: listening is read as sending is, by its own name', () => {
    const texts = {
      'a.ts': "declare const shell: any;\nshell.listen<unknown>('progress', () => {});\nlistenToDrops(shell, () => {});\nshell.invoke('a_command');\n",
    };
    expect(callsInTexts(texts, 'listen').map((call) => call.names)).toEqual([['progress']]);
  });

  it.each(['invoke', 'listen'] as const)("each %s call names one of its module's listed names, and each listed one is used", (method) => {
    const { program, files } = pageProgram();
    const calls = callsOf(method, program, files, SOURCE_ROOT);
    const listed = listedNames(method);
    // A reading that finds nothing would pass whatever the lists hold.
    expect(calls.length).toBeGreaterThan(listed.size);
    expect(problemsOf(method, calls, listed)).toEqual([]);
  });
});
