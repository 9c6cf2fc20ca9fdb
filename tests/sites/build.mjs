#!/usr/bin/env node
// Bundles the framework pages of the test site from src/ into OUT (default: ./bundles), one
// script per page, with the packages of package-lock.json (`npm ci` first).
//   node build.mjs [OUT]
import * as esbuild from 'esbuild';
import { compile } from 'svelte/compiler';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = path.resolve(process.argv[2] || path.join(here, 'bundles'));

// .svelte files through the Svelte compiler.
const svelte = {
  name: 'svelte',
  setup(build) {
    build.onLoad({ filter: /\.svelte$/ }, async (args) => {
      const source = await fs.promises.readFile(args.path, 'utf8');
      const { js } = compile(source, { filename: args.path, css: 'injected' });
      return { contents: js.code, loader: 'js' };
    });
  },
};

await esbuild.build({
  absWorkingDir: here,
  entryPoints: {
    'react-hook-form': 'src/react-hook-form.jsx',
    formik: 'src/formik.jsx',
    vue: 'src/vue.js',
    svelte: 'src/svelte.js',
    angular: 'src/angular.ts',
  },
  bundle: true,
  minify: true,
  format: 'iife',
  target: 'es2020',
  outdir: out,
  jsx: 'automatic',
  plugins: [svelte],
  logLevel: 'warning',
  define: {
    'process.env.NODE_ENV': '"production"',
    __VUE_OPTIONS_API__: 'true',
    __VUE_PROD_DEVTOOLS__: 'false',
    __VUE_PROD_HYDRATION_MISMATCH_DETAILS__: 'false',
  },
  tsconfigRaw: { compilerOptions: { experimentalDecorators: true, useDefineForClassFields: false } },
});
