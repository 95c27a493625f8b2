// @vitest-environment node
// Every command the page sends is one its module lists in `COMMAND_NAMES` (the shell's own
// in SHELL_COMMANDS): the native command test checks those lists against the native table,
// so a name sent without being listed would fail only when the user gets there. The calls
// are read with the TypeScript checker, which sees a name through a constant, a variable or
// a parameter typed as a union of names, however the call is laid out.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { SHELL_COMMANDS } from './shell';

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

function isInvoke(callee: ts.Expression): boolean {
  if (ts.isIdentifier(callee)) return callee.text === 'invoke';
  return ts.isPropertyAccessExpression(callee) && callee.name.text === 'invoke';
}

/** Every `invoke(…)` and `….invoke(…)` call in the given files, in their order. */
function invokeCalls(program: ts.Program, files: readonly string[], root: string): Call[] {
  const checker = program.getTypeChecker();
  const calls: Call[] = [];
  for (const fileName of files) {
    const source = program.getSourceFile(fileName);
    if (!source) throw new Error(`${fileName} is not in the program`);
    const visit = (node: ts.Node): void => {
      if (ts.isCallExpression(node) && isInvoke(node.expression)) {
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
function callsInTexts(texts: Record<string, string>): Call[] {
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
  return invokeCalls(program, files, root);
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

const modules = import.meta.glob<{ COMMAND_NAMES?: readonly string[] }>('./*/commands.ts', { eager: true });

/** Each folder's listed names; the shell's are its SHELL_COMMANDS. */
function listedNames(): Map<string, readonly string[]> {
  const listed = new Map<string, readonly string[]>([['shell', Object.values(SHELL_COMMANDS)]]);
  for (const [file, module] of Object.entries(modules)) {
    const folder = file.split('/')[1] ?? '';
    if (folder === 'shell') continue;
    if (!module.COMMAND_NAMES) throw new Error(`${file} lists no COMMAND_NAMES`);
    listed.set(folder, module.COMMAND_NAMES);
  }
  return listed;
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

  it("each call names one of its module's listed commands, and each listed one is called", () => {
    const { program, files } = pageProgram();
    const calls = invokeCalls(program, files, SOURCE_ROOT);
    const listed = listedNames();
    // A reading that finds nothing would pass whatever the lists hold.
    expect(calls.length).toBeGreaterThan(listed.size);

    const problems: string[] = [];
    const called = new Map<string, Set<string>>();
    for (const call of calls) {
      const where = `${call.file}:${call.line}`;
      const [folder = '', file] = call.file.split(path.sep);
      // The shell port forwards whatever name it is given; its callers are read instead.
      if (folder === 'shell' && call.names === null) continue;
      if (folder !== 'shell' && file !== 'commands.ts') problems.push(`${where} sends a command outside its folder's commands.ts`);
      if (call.names === null) {
        problems.push(`${where} sends a name that is not a known text`);
        continue;
      }
      const names = listed.get(folder) ?? [];
      for (const name of call.names) {
        if (!names.includes(name)) problems.push(`${where} sends "${name}", which ${folder}/commands.ts does not list`);
        called.set(folder, (called.get(folder) ?? new Set()).add(name));
      }
    }
    // The shell's own commands are sent by the features that need them too (the updater's).
    const calledAnywhere = new Set([...called.values()].flatMap((names) => [...names]));
    for (const [folder, names] of listed) {
      for (const name of names) {
        const sent = folder === 'shell' ? calledAnywhere.has(name) : called.get(folder)?.has(name);
        if (!sent) problems.push(`${folder}/commands.ts lists "${name}", which it never sends`);
      }
    }
    expect(problems).toEqual([]);
  });
});
