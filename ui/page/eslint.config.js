// The page's lint: ESLint's and typescript-eslint's recommended rules, the page's layers
// (./eslint/importBoundaries.js) and no import cycles. `npx eslint .` runs it; scripts/test
// runs it as a suite of its own.
import path from 'node:path';
import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import importX from 'eslint-plugin-import-x';
import tseslint from 'typescript-eslint';
import { importBoundaries } from './eslint/importBoundaries.js';

export default defineConfig(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: {
      'import-x': importX,
      orvane: { rules: { 'import-boundaries': importBoundaries } },
    },
    settings: {
      'import-x/extensions': ['.ts', '.tsx', '.js', '.mjs'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [importX.createNodeResolver({ extensions: ['.ts', '.tsx', '.js', '.mjs'] })],
    },
    rules: {
      'orvane/import-boundaries': ['error', { root: path.join(import.meta.dirname, 'src') }],
      'import-x/no-cycle': 'error',
      // A member left out of a rest copy is dropped on purpose; tsc reports other unused names.
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
    },
  },
);
