'use strict';
// The DOM that pages stand on, in real renderer processes: what the engine
// mends in its DOM library (node iterators, where accessors live, selector
// errors, custom element upgrades, observers, the names of Node.js), tried
// with real libraries that broke on it: a sanitizer, jQuery and lit. Pages
// report through console lines, read from the browser's log.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');
const { consoleLines } = require('./preload_scenario');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const pages = fixture('page_dom');
const root = path.join(__dirname, '..', '..');
const modules = path.join(root, 'node_modules');

// A folder with the fixture pages and the libraries beside them; lit is
// bundled into a classic script with the fixture's element.
function servedFolder() {
  const dir = tempDir();
  for (const name of fs.readdirSync(pages)) fs.copyFileSync(path.join(pages, name), path.join(dir, name));
  fs.copyFileSync(path.join(modules, 'dompurify/dist/purify.js'), path.join(dir, 'purify.js'));
  fs.copyFileSync(path.join(modules, 'jquery/dist/jquery.js'), path.join(dir, 'jquery.js'));
  require(path.join(modules, 'esbuild')).buildSync({
    entryPoints: [path.join(pages, 'lit_element.mjs')], bundle: true, format: 'iife', target: 'es2022',
    outfile: path.join(dir, 'lit_element.js'), nodePaths: [modules], logLevel: 'silent',
  });
  return dir;
}

// Loads each page of `names` in turn, under the app: scheme and from a
// file: URL, each until its title says `done`; the report line of each.
async function loadPages(names) {
  const dir = servedFolder();
  const urls = names.flatMap((name) => [`app://host/${name}`, `file://${path.join(dir, name)}`]);
  const steps = urls.map((url) => ({ load: url, title: 'done' }));
  const r = await run([fixture('page_scripts_app'), texts, dir, JSON.stringify(steps)],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir, [T.kEnableLoggingEnvVar]: '' }, timeoutMs: 60000 });
  assert.strictEqual(r.code, 0, r.stderr);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  const out = JSON.parse(line);
  assert.strictEqual(out.error, undefined, out.error);
  const lines = consoleLines(r.stderr);
  const reports = {};
  for (const url of urls) {
    const found = lines.find((l) => l.source === url && l.text.startsWith('report '));
    assert.ok(found, `no report from ${url}:\n${r.stderr}`);
    reports[url] = JSON.parse(found.text.slice('report '.length));
  }
  return { reports, stderr: r.stderr };
}

test('the DOM library as the engine mends it', async () => {
  const { reports } = await loadPages(['fixes.html']);
  for (const [url, out] of Object.entries(reports)) {
    console.log(url, JSON.stringify(out, null, 1));
  }
});
