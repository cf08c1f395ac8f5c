// Bundles the document engine (main.js and the DOM library) into one
// classic script whose completion value is the engine's exports. Node's
// built-in modules the library names are replaced by the shims beside this
// file. Usage: node build.mjs OUTPUT [ENTRY] (an entry of this folder other
// than main.js: the workers' globals).
import * as esbuild from 'esbuild';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import fs from 'node:fs';
import { patches, applyPatch } from './dom_layer/patches.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const output = process.argv[2];
const entry = process.argv[3] || 'main.js';
if (!output) {
  console.error('usage: node build.mjs OUTPUT [ENTRY]');
  process.exit(2);
}

const shim = (name) => path.join(here, 'shims', name);
const replacements = {
  url: shim('url.js'),
  buffer: shim('buffer.js'),
  vm: shim('vm.js'),
  util: shim('util.js'),
  stream: shim('stream.js'),
  'stream/web': shim('stream_web.js'),
  perf_hooks: shim('perf_hooks.js'),
  crypto: shim('crypto.js'),
  path: shim('path.js'),
  // The DOM library's WebSocket client: the frame's connection instead.
  ws: shim('ws.js'),
  fs: shim('unavailable.js'),
  http: shim('unavailable.js'),
  https: shim('unavailable.js'),
  net: shim('unavailable.js'),
  zlib: shim('unavailable.js'),
  child_process: shim('unavailable.js'),
};

const applied = new Set();
const builtins = {
  name: 'page-builtins',
  setup(build) {
    // Our layer over the DOM library and the packages it takes
    // (dom_layer/patches.mjs): each module with every patch that names it,
    // in the list's order.
    build.onLoad({ filter: /node_modules\/.*\.js$/ }, (args) => {
      const mine = patches.filter((patch) => patch.file.test(args.path));
      if (!mine.length) return undefined;
      let contents = fs.readFileSync(args.path, 'utf8');
      for (const patch of mine) {
        applied.add(patch);
        contents = applyPatch(patch, args.path, contents);
      }
      return { contents, loader: 'js', resolveDir: path.dirname(args.path) };
    });
    build.onResolve({ filter: /^(node:)?[a-z_/]+$/ }, (args) => {
      const name = args.path.replace(/^node:/, '');
      if (name in replacements) return { path: replacements[name] };
      return undefined;
    });
  },
};

// The names Node.js code of the library looks for, as the bundle's own
// bindings: the page's global never has them (libraries that find them
// there take their Node.js road). The timers' immediates are the page
// natives', taken off the global before any page script runs.
const ownNodeNames = `const process = {
  env: { NODE_ENV: 'production' }, browser: true, platform: 'linux', arch: 'x64', title: 'browser',
  argv: [], version: '', versions: {}, cwd: () => '/',
  nextTick: (fn, ...args) => queueMicrotask(() => fn(...args)),
  on() { return this; }, off() { return this; }, listenerCount: () => 0, exit() {},
};
const global = globalThis;
const { setImmediate, clearImmediate } = globalThis;
`;
// Once the library's modules took the immediates, the global loses them.
const dropNodeNames = "for (const name of ['process', 'setImmediate', 'clearImmediate']) delete globalThis[name];\n";

const result = await esbuild.build({
  entryPoints: [path.join(here, entry)],
  outfile: output,
  bundle: true,
  format: 'iife',
  globalName: '__documentEngine',
  platform: 'browser',
  target: 'es2022',
  minify: process.env.ENGINE_DEBUG ? false : true,
  legalComments: 'eof',
  logLevel: 'warning',
  define: { 'process.platform': '"linux"', 'process.arch': '"x64"', 'process.env.NODE_ENV': '"production"' },
  metafile: true,
  write: false,
  banner: { js: entry === 'main.js' ? `(() => {\n${ownNodeNames}` : '(() => {' },
  footer: { js: `${entry === 'main.js' ? dropNodeNames : ''}return __documentEngine; })()` },
  plugins: [builtins],
});

if (entry === 'main.js') {
  for (const patch of patches) {
    if (!applied.has(patch)) throw new Error(`the DOM layer's patch (${patch.why}) found no module of the library`);
  }
}

// Every package the bundle took code from keeps its licence in the output.
const packages = new Map();
for (const input of Object.keys(result.metafile.inputs)) {
  const m = /node_modules\/((?:@[^/]+\/)?[^/]+)\//.exec(input);
  if (!m || packages.has(m[1])) continue;
  const dir = path.join(here, '..', '..', 'node_modules', m[1]);
  const meta = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
  const file = fs.readdirSync(dir).find((name) => /^(licen[cs]e|copying)(\.|$)/i.test(name));
  const text = file ? fs.readFileSync(path.join(dir, file), 'utf8') : `License: ${meta.license ?? 'unknown'}`;
  packages.set(m[1], `${m[1]} ${meta.version}\n\n${text.trim()}`);
}
const notices = [...packages.values()].map((text) => text.replace(/\*\//g, '* /')).join('\n\n----\n\n');
const code = result.outputFiles[0].text;
fs.writeFileSync(output, `/*! Licences of the bundled packages:\n\n${notices}\n*/\n${code}`);
