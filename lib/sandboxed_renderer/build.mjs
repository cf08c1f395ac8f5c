// Bundles the sandboxed renderer's preload runner (init.js) with the npm
// packages it imports into one script that runs as a built-in's function
// body. Usage: node build.mjs OUTPUT
import * as esbuild from 'esbuild';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import fs from 'node:fs';

const here = path.dirname(fileURLToPath(import.meta.url));
const output = process.argv[2];
if (!output) {
  console.error('usage: node build.mjs OUTPUT');
  process.exit(2);
}

const result = await esbuild.build({
  entryPoints: [path.join(here, 'init.js')],
  bundle: true,
  format: 'iife',
  platform: 'browser',
  target: 'es2022',
  minify: !process.env.SANDBOX_BUNDLE_DEBUG,
  legalComments: 'none',
  logLevel: 'warning',
  metafile: true,
  write: false,
});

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
fs.mkdirSync(path.dirname(output), { recursive: true });
fs.writeFileSync(output, `/*! Licences of the bundled packages:\n\n${notices}\n*/\n${result.outputFiles[0].text}`);
