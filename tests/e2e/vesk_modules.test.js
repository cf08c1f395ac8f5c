'use strict';
// ES modules and worker_threads Workers in an application packed into an
// archive: import() of .mjs files (with their static imports and
// import.meta.url) and of an ESM-only package, Workers on CommonJS and
// ES-module scripts that require and import from the archive, nested
// Workers, eval and data: URL Workers. The same application run from its
// folder must report the same.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { fixture, run, tempDir, tool, tools } = require('./harness');

const app = fixture('vesk_modules_app');

function report(r) {
  const line = r.stdout.split('\n').find((l) => l.startsWith('REPORT '));
  assert.ok(line, `no report (exit ${r.code}, signal ${r.signal}):\n${r.stdout}\n${r.stderr}`);
  return JSON.parse(line.slice('REPORT '.length));
}

async function runFromArchive() {
  const archive = path.join(tempDir(), 'app.vesk');
  tool(tools.vesk, ['pack', app, archive]);
  const r = await run([archive]);
  assert.strictEqual(r.code, 0, r.stderr);
  return report(r);
}

test('ES modules and Workers load from an archive as from a folder', async () => {
  const [fromArchive, fromFolder] = await Promise.all([runFromArchive(), run([app]).then(report)]);
  assert.deepStrictEqual(fromArchive, fromFolder);

  const { esm, esmOnly, requireEsmOnly, workers } = fromArchive;
  assert.deepStrictEqual(esm, {
    url: '<app-url>/lib/entry.mjs', b: 'b', bUrl: '<app-url>/lib/b.mjs', helper: 42,
  });
  assert.deepStrictEqual(esmOnly, {
    default: 'esm-only@1.0.0', name: 'esm-only',
    where: '<app-url>/node_modules/esm-only/dist/index.js',
  });
  assert.strictEqual(requireEsmOnly, 'ERR_REQUIRE_ESM');

  // A Worker on a file runs it as its main module, with argv[1] the file
  // and none of the bootstrap's flags or globals left.
  const cjs = (n) => ({
    message: {
      isMainThread: false, twice: 2 * n, file: '<app>/workers/cjs.js',
      argv1: '<app>/workers/cjs.js', isMain: true, execArgv: [],
    },
    code: 0,
  });
  assert.deepStrictEqual(workers.cjs, cjs(2));
  assert.deepStrictEqual(workers.cjsUrl, cjs(3));
  assert.deepStrictEqual(workers.givenArgv, cjs(4));
  assert.deepStrictEqual(workers.nested, { message: { inner: cjs(10).message }, code: 0 });
  assert.deepStrictEqual(workers.esm, {
    message: {
      url: '<app-url>/workers/esm.mjs', b: 'b', twice: 16, esmOnly: 'esm-only@1.0.0',
      requireIsGlobal: false,
    },
    code: 0,
  });
  assert.deepStrictEqual(workers.throws, { error: 'thrown by the worker', code: 1 });
  assert.match(workers.missing.error, /Cannot find module '<app>\/workers\/missing\.js'/);
  assert.strictEqual(workers.missing.code, 1);
  assert.deepStrictEqual(workers.evalCode, {
    message: { helper: 10, b: 'b', file: '[worker eval]', argv1: '[worker eval]' }, code: 0,
  });
  assert.deepStrictEqual(workers.dataUrl, { message: 'data', code: 0 });
});
