import { readFileSync } from 'node:fs';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

// The application version: the native build passes its own (ORVANE_VERSION); a page built or
// tested on its own reads the same setting from the project's CMakeLists.txt.
function applicationVersion(): string {
  const given = process.env.ORVANE_VERSION;
  if (given) return given;
  const project = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
  const found = /set\(ORVANE_VERSION\s+(\d+\.\d+\.\d+)\s/.exec(project);
  if (!found?.[1]) throw new Error('CMakeLists.txt sets no ORVANE_VERSION');
  return found[1];
}

// The loader (the entry) imports the page's first script only once it has run itself; a
// module-preload link for that script in index.html has it fetched while the loader is
// still loading. A failed preload is silent: the loader's own import fails as before.
function preloadFirstScript(): Plugin {
  return {
    name: 'orvane-preload-first-script',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, { bundle }) {
        const entry = Object.values(bundle ?? {}).find((output) => output.type === 'chunk' && output.isEntry);
        if (entry?.type !== 'chunk') return [];
        return entry.dynamicImports.map((file) => ({
          tag: 'link',
          attrs: { rel: 'modulepreload', crossorigin: true, href: `./${file}` },
          injectTo: 'head' as const,
        }));
      },
    },
  };
}

// The built page is compiled into the executable and served from the shell's own
// origin, so every asset address is relative to index.html.
export default defineConfig({
  base: './',
  plugins: [preloadFirstScript()],
  esbuild: { jsx: 'automatic' },
  define: {
    __APP_VERSION__: JSON.stringify(applicationVersion()),
  },
  build: {
    outDir: process.env.ORVANE_PAGE_OUT ?? 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/main-[hash].js',
        assetFileNames: 'assets/main-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    // Several suites check written XML with xmllint, one process per check; on a loaded
    // machine a file of them outlasts the default five seconds.
    testTimeout: 30_000,
    // Before each test every screen loaded on demand is loaded; the first time in a file
    // that transforms most of the page, which on a loaded machine outlasts ten seconds.
    setupFiles: ['./src/testSetup.ts'],
    hookTimeout: 60_000,
    include: ['**/*.test.{ts,tsx,js,mjs}'],
  },
});
