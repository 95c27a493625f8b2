// The page's layers, as one lint rule over relative imports between the folders of src:
//   - a folder is reached from another one only through its index.ts (test code may also
//     take another folder's test support: testSupport files and fake shells);
//   - the shell port and the model import nothing else of the page, and the core imports
//     only those two: no feature.
// Root files of src (App.tsx, main.tsx, features.ts) put the page together and are not held
// to these: they may import any folder.
import { statSync } from 'node:fs';
import path from 'node:path';

/** What each layer may import besides itself. Every other folder is a feature. */
const LAYERS = {
  shell: { allowed: [], reason: 'the shell port imports nothing else of the page' },
  model: { allowed: [], reason: 'the model imports nothing else of the page' },
  core: { allowed: ['shell', 'model'], reason: 'the core imports no feature, only the shell port and the model' },
};

const SCRIPT_FILE = /\.[cm]?[jt]sx?$/;
const ENTRY = /^index(\.[cm]?[jt]sx?)?$/;

function isDirectory(file) {
  try {
    return statSync(file).isDirectory();
  } catch {
    return false;
  }
}

/** The folder of src that `file` lies in and its path inside it; null outside src. */
function placeOf(root, file) {
  const relative = path.relative(root, file);
  if (relative === '' || relative.startsWith('..') || path.isAbsolute(relative)) return null;
  const parts = relative.split(path.sep);
  if (parts.length === 1 && !isDirectory(file)) return { folder: null, inside: parts };
  return { folder: parts[0], inside: parts.slice(1) };
}

function isTestSupport(parts) {
  return parts.some((part) => /^(testSupport|fake[A-Z])/.test(part));
}

function isTestCode(parts) {
  const last = parts[parts.length - 1] ?? '';
  return /\.test\.[cm]?[jt]sx?$/.test(last) || isTestSupport(parts);
}

export const importBoundaries = {
  meta: {
    type: 'problem',
    docs: { description: 'Keeps imports between the folders of the page to its layers and to each folder’s index.ts.' },
    schema: [
      {
        type: 'object',
        properties: { root: { type: 'string' } },
        required: ['root'],
        additionalProperties: false,
      },
    ],
    messages: {
      internal: "'{{source}}' reaches inside {{folder}}/: import what it offers from {{folder}}/index.ts.",
      layer: "'{{source}}' is not for {{importer}}/: {{reason}}.",
    },
  },
  create(context) {
    const root = path.resolve(context.options[0].root);
    const from = placeOf(root, context.filename);
    if (!from || from.folder === null) return {};
    const layer = LAYERS[from.folder];
    const testCode = isTestCode(from.inside);

    function check(node) {
      const source = node.source?.type === 'Literal' ? node.source.value : undefined;
      // Stylesheets and other assets are imported from where they lie.
      if (typeof source !== 'string' || !source.startsWith('.')) return;
      if (path.extname(source) !== '' && !SCRIPT_FILE.test(source)) return;
      const to = placeOf(root, path.resolve(path.dirname(context.filename), source));
      if (!to || to.folder === from.folder) return;
      if (layer && !layer.allowed.includes(to.folder)) {
        context.report({ node: node.source, messageId: 'layer', data: { source, importer: from.folder, reason: layer.reason } });
        return;
      }
      if (to.folder === null) return;
      const entry = to.inside.length === 0 || (to.inside.length === 1 && ENTRY.test(to.inside[0]));
      if (entry || (testCode && isTestSupport(to.inside))) return;
      context.report({ node: node.source, messageId: 'internal', data: { source, folder: to.folder } });
    }

    return {
      ImportDeclaration: check,
      ExportNamedDeclaration: check,
      ExportAllDeclaration: check,
      ImportExpression: check,
    };
  },
};
