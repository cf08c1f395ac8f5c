'use strict';
// Dedicated workers of pages in real renderer processes: a worker answers
// its page; with Node.js in workers allowed it has `require` and a
// worker's `process`, whose exit listeners run when the page terminates
// it. Pages report through console lines, read from the browser's log.
// Module and nested workers, fetch in workers and the errors of a worker
// that cannot start are one table of cases, run with and without Node.js.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');
const { consoleLines } = require('./preload_scenario');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

// Loads `url` (from the worker fixtures, served as app://host/) on a page
// with `options` until its title says done; the page's report and lines.
async function loadPage(url, options = {}) {
  const dir = tempDir();
  const pages = fixture('workers');
  for (const name of fs.readdirSync(pages)) fs.copyFileSync(path.join(pages, name), path.join(dir, name));
  const steps = [{ load: url, title: 'done' }];
  const r = await run([fixture('page_scripts_app'), texts, dir, JSON.stringify(steps), JSON.stringify(options)],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir, [T.kEnableLoggingEnvVar]: '' }, timeoutMs: 60000 });
  assert.strictEqual(r.code, 0, r.stderr);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  const out = JSON.parse(line);
  assert.strictEqual(out.error, undefined, line);
  const lines = consoleLines(r.stderr);
  const found = lines.find((l) => l.text.startsWith('report '));
  assert.ok(found, r.stderr);
  return { report: JSON.parse(found.text.slice('report '.length)), lines, dir, stderr: r.stderr, posts: out.posts };
}

test('a worker answers its page, without Node.js by default', async () => {
  const r = await loadPage('app://host/echo.html');
  // Cloned both ways; importScripts loaded through the frame's loader.
  assert.deepStrictEqual(r.report, { n: 42, list: [1, 2], require: 'undefined', process: 'undefined' });
  // The worker's console reaches the browser's log through its frame.
  assert.ok(r.lines.some((l) => l.text === 'worker console app://host/echo.js' && l.source === 'app://host/echo.js'),
    r.stderr);
});

test('with Node.js in workers a worker has require, a worker process, and exits on terminate', async () => {
  const method = T.kGetHeapStatisticsMethod;
  const options = { [T.kPageWebPreferencesOption]: { [T.kNodeInWorkerPreference]: true } };
  const keys = [T.kProcessIsMainFrameKey, T.kProcessContextIsolatedKey, T.kProcessContextIdKey];
  const query = [`method=${method}`, ...keys.map((key) => `key=${key}`)].join('&');
  const r = await loadPage(`app://host/node.html?${query}`, options);
  assert.strictEqual(keys.filter((key) => typeof key === 'string').length, 3);
  // The native process methods, none of a frame's keys.
  assert.deepStrictEqual(r.report, {
    require: 'function', joined: path.join('a', 'b'), type: T.kWorkerProcessType, method: 'function',
    frameKeys: [],
  });
  // Written by the worker's exit listener when the page terminated it.
  assert.strictEqual(fs.readFileSync(path.join(r.dir, 'worker-exit.txt'), 'utf8'), 'exit');
});

// The cases page's workers, without and with Node.js in workers: the same
// outcomes (fetch stays the worker's own where Node.js runs), and a nested
// worker ends when its parent is terminated.
for (const node of [false, true]) {
  test(`module, nested and fetching workers, and the errors users meet${node ? ', with Node.js' : ''}`, async () => {
    const options = node ? { [T.kPageWebPreferencesOption]: { [T.kNodeInWorkerPreference]: true } } : {};
    const r = await loadPage('app://host/cases.html', options);
    const uncaught = (text) => ({ error: `Uncaught TypeError: ${text}` });
    assert.deepStrictEqual(r.report, {
      module: {
        dep: 'dep /dep.mjs', lazy: 'lazy', meta: 'app://host/module.mjs',
        importScriptsError: T.kImportScriptsInModuleError,
      },
      moduleMissingImport: uncaught(`${T.kModuleImportError}app://host/missing/none.mjs`),
      moduleForeignImport: uncaught(`${T.kModuleImportError}alt://host/dep.mjs`),
      moduleBareImport: uncaught(`${T.kModuleResolveError}bare-package`),
      moduleBadType: { threw: 'TypeError', message: `${T.kWorkerTypeError}shared` },
      missingScript: { error: `${T.kWorkerLoadError}app://host/missing/worker.js` },
      foreignScript: { threw: T.kSecurityErrorName, message: T.kWorkerOriginError },
      web: {
        url: 'app://host/a/b?x=1&y=2', search: ['1', '2'], bytes: [0xc3, 0xa9], text: 'é', base64: 'aGk= hi',
        json: { from: 'data.json' }, posted: [200, true, 'POST hi'], data: 'abc', failed: 'TypeError',
      },
      nested: {
        child: {
          href: 'app://host/child.js', fetch: 'function', require: node ? 'function' : 'undefined',
          underscored: r.report.nested.child.underscored,
        },
      },
      rejects: 'after',
    });
    // The copies kept while Node.js set up are gone again.
    assert.deepStrictEqual(r.report.nested.child.underscored.filter((key) => key.startsWith(T.kPageGlobalPrefix)), []);
    assert.ok(r.posts.some((p) => p.method === 'POST' && p.body === 'hi'), JSON.stringify(r.posts));
    if (node) assert.strictEqual(fs.readFileSync(path.join(r.dir, 'child-exit.txt'), 'utf8'), 'exit');
    // Without Node.js the worker logs its unhandled rejections itself (with
    // it, Node.js's own handling does).
    const rejected = r.lines.filter((l) => l.text.startsWith(T.kUncaughtInPromisePrefix));
    if (!node) {
      assert.deepStrictEqual(rejected.map((l) => [l.text, l.source, l.line]),
        [[`${T.kUncaughtInPromisePrefix}Error: lost`, 'app://host/rejects.js', 3]]);
    }
  });
}
