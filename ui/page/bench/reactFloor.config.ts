// Builds the cold-start benchmark's React floor page script (bench/reactFloor.tsx) as one
// classic script, into the folder REACT_FLOOR_OUT names.
import { defineConfig } from 'vite';

export default defineConfig({
  esbuild: { jsx: 'automatic' },
  logLevel: 'warn',
  build: {
    outDir: process.env.REACT_FLOOR_OUT ?? 'dist-react-floor',
    emptyOutDir: true,
    rollupOptions: {
      input: 'bench/reactFloor.tsx',
      output: { format: 'iife', entryFileNames: 'react-floor.js' },
    },
  },
});
