'use strict';
// ES-module main scripts: by the package's type or by extension they run
// through Node.js's module loader, with top-level await, 'brivanel' as an
// import, and the ready event for a handler added while the module graph
// evaluates; one that fails says where and why, as a CommonJS one does.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { fixture, run, tempDir } = require('./harness');

const root = tempDir();
const app = (name) => path.join(fixture('esm_main'), name);
const runApp = (dir) => run([dir], { env: { XDG_CONFIG_HOME: root }, timeoutMs: 20000 });
const lastJson = (stdout) => JSON.parse(stdout.trim().split('\n').pop());

test('a "type": "module" main awaits at top level, imports the API and sees ready', async () => {
  const r = await runApp(app('module_type'));
  assert.strictEqual(r.code, 0, r.stderr);
  const report = lastJson(r.stdout);
  // Ready comes once the graph has run synchronously, while the top-level
  // await is still pending.
  assert.deepStrictEqual(report.events, ['imported', 'ready', 'awaited 42']);
  assert.ok(report.sameApp, 'the default export is the API object');
  assert.strictEqual(report.url, pathToFileURL(path.join(app('module_type'), 'main.js')).href);
});

test('a .mjs main runs as a module', async () => {
  const r = await runApp(app('mjs'));
  assert.strictEqual(r.code, 0, r.stderr);
  assert.deepStrictEqual(lastJson(r.stdout),
    { ready: true, url: pathToFileURL(path.join(app('mjs'), 'main.mjs')).href });
});

test('a module main that fails names its path and error and exits 1', async (t) => {
  const cases = [
    { name: 'throwing', main: 'main.mjs', says: 'thrown while the module evaluates' },
    // Linking fails before anything evaluates.
    { name: 'bad_import', main: 'main.js', says: 'noSuchExport' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const r = await runApp(app(c.name));
      assert.strictEqual(r.signal, null);
      assert.strictEqual(r.code, 1, r.stderr);
      assert.ok(r.stderr.includes(path.join(app(c.name), c.main)), r.stderr);
      assert.ok(r.stderr.includes(c.says), r.stderr);
      assert.doesNotMatch(r.stdout, /ready|linked/);
    });
  }
});
