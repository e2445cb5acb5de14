import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';

// The page is served from the executable at tamsy://localhost/, so every
// asset lives under the root, and nothing may be inlined: the document has no
// inline script or style and holds exactly one script and one stylesheet.
export default defineConfig(({ command }) => ({
  base: '/',
  plugins: [vue()],
  // The page is written with the Composition API alone; leaving the Options
  // API and the devtools hooks out of the production bundle keeps it small.
  // Tests keep Vue's defaults, which the test utilities rely on.
  define:
    command === 'build'
      ? {
          __VUE_OPTIONS_API__: 'false',
          __VUE_PROD_DEVTOOLS__: 'false',
          __VUE_PROD_HYDRATION_MISMATCH_DETAILS__: 'false',
        }
      : {},
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.js'],
    setupFiles: ['tests/setup.js'],
  },
}));
