import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';

// The page is served from the executable at tamsy://localhost/, so every
// asset lives under the root, and nothing may be inlined: the document has no
// inline script or style and holds exactly one script and one stylesheet.
export default defineConfig({
  base: '/',
  plugins: [vue()],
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
  },
});
