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

// Hostile markup for the sanitizer and, where it is certain, what a
// browser's DOMPurify gives for it (the first six are its README's own);
// null: only that nothing able to run script is left.
const SANITIZER_CASES = [
  ['<img src=x onerror=alert(1)//>', '<img src="x">'],
  ['<svg><g/onload=alert(2)//<p>', '<svg><g></g></svg>'],
  ['<p>abc<iframe//src=jAva&Tab;script:alert(3)>def</p>', '<p>abc</p>'],
  ['<math><mi//xlink:href="data:x,<script>alert(4)</script>">', '<math><mi></mi></math>'],
  ['<TABLE><tr><td>HELLO</tr></TABL>', '<table><tbody><tr><td>HELLO</td></tr></tbody></table>'],
  ['<UL><li><A HREF=//google.com>click</UL>', '<ul><li><a href="//google.com">click</a></li></ul>'],
  ['<b>bold</b> and <i>it</i>', '<b>bold</b> and <i>it</i>'],
  ['<script>alert(1)</script><p>after</p>', '<p>after</p>'],
  ['<div onclick="alert(1)" id="k">t</div>', '<div id="k">t</div>'],
  ['<a href="javascript:alert(1)">l</a>', '<a>l</a>'],
  ['<a href="  JaVaScRiPt:alert(1)">l</a>', '<a>l</a>'],
  ['<iframe src="https://example.com/"></iframe>ok', 'ok'],
  ['<object data="javascript:alert(1)"></object><embed src="x.swf">', ''],
  ['<img src="x" style="width:1px" onerror="alert(1)" alt="a">', '<img src="x" style="width:1px" alt="a">'],
  ['<svg><script>alert(1)</script><rect onload="alert(1)" width="1"></rect></svg>', '<svg><rect width="1"></rect></svg>'],
  ['<form action="javascript:alert(1)"><button formaction="javascript:alert(2)">go</button></form>', null],
  ['<svg><a xlink:href="javascript:alert(1)"><text>x</text></a></svg>', null],
  ['<svg></p><style><a id="</style><img src=1 onerror=alert(1)>">', null],
  ['<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>', null],
  ['<noscript><p title="</noscript><img src=x onerror=alert(1)>">', null],
  ['<form><math><mtext></form><form><mglyph><style></math><img src onerror=alert(1)>', null],
];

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
  fs.writeFileSync(path.join(dir, 'cases.json'), JSON.stringify(SANITIZER_CASES.map(([markup]) => markup)));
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

// Each test's pages, under both schemes: the same answers from each.
async function reportsOf(name) {
  const { reports } = await loadPages([name]);
  const [app, file] = Object.values(reports);
  assert.deepStrictEqual(file, app);
  return app;
}

test('the DOM as the engine mends its library', async () => {
  const r = await reportsOf('fixes.html');
  // Node iterators: on past a removed node, rejection skips only the node,
  // and a removed reference moves as the standard says.
  assert.deepStrictEqual(r.iterator, { seen: ['tree', 'p1', 'p2', 'p3'], forward: ['tree', 'p1', 'i', 'p3'],
    back: ['p3', 'i', 'p1', 'tree'], ref: 'p', afterRemove: ['div', false] });
  // No accessor is declared again below its interface, each answers for
  // every object of it (also on a form whose inputs clobber its names).
  assert.deepStrictEqual(r.accessors, {
    redeclared: [], mismatched: [],
    node: ['DIV', 'text', '#text', true, 3, 'FORM', 'c', '#document'],
    own: [false, false], getterName: 'get nodeName', tabIndex: [4, '4', 4],
  });
  // The name, the class, and the legacy code of a syntax error (12).
  const syntax = 'SyntaxError true 12';
  assert.deepStrictEqual(r.selectors, {
    results: { 'li:first': syntax, 'li:eq(1)': syntax, ':visible': syntax, 'li:first-child(2)': syntax,
      'li:nth-child': syntax, 'li:first-child': 1, 'li:nth-child(2)': 1, 'li:not(:first-child)': 1, 'a:hover': 0,
      'p::before': 0, 'p:before': 0, 'li:is(:last-child)': 1, '[': syntax },
    // A style sheet drops the rule it cannot read and keeps the others;
    // having read it does not make the selector valid for a query.
    matches: 'SyntaxError', color: 'blue', after: 'SyntaxError',
  });
  assert.deepStrictEqual(r.scriptSupports, [true, true, true, false]);
  // Upgrade: the constructor, each observed attribute the element has, in
  // its order, then connected.
  assert.deepStrictEqual(r.upgrade, ['constructor set before', 'changed label null set before', 'changed mode null x',
    'connected']);
  assert.deepStrictEqual(r.globals, ['process', 'Buffer', 'global', 'setImmediate', 'clearImmediate']
    .map((name) => `${name} undefined false`));
  // A page without a window: the default view on the default display.
  assert.deepStrictEqual(r.viewport, [800, 600, true, 1, true, true]);
  // First observations, then those the style change and the insertion bring.
  assert.deepStrictEqual(r.observed, [
    ['resize', 'sized', 120, 30, 120], ['resize', 'html', 800, 600, 800],
    ['intersect', 'sized', true, 1], ['intersect', 'detached', false, 0],
    ['resize', 'sized', 200, 30, 200], ['intersect', 'detached', true, 1],
  ]);
});

test('a sanitizer keeps nothing that runs script out of hostile markup', async () => {
  const r = await reportsOf('sanitize.html');
  assert.strictEqual(r.supported, true);
  assert.strictEqual(r.results.length, SANITIZER_CASES.length);
  for (const [i, [markup, expected]] of SANITIZER_CASES.entries()) {
    const result = r.results[i];
    assert.strictEqual(result.error, undefined, markup);
    assert.deepStrictEqual(result.risky, [], `${markup} -> ${result.output}`);
    if (expected !== null) assert.strictEqual(result.output, expected, markup);
  }
});

test('jQuery runs its own selector extensions where the native engine refuses them', async () => {
  const r = await reportsOf('jquery.html');
  assert.deepStrictEqual(r, {
    first: 'one', eq: 'three', odd: ['two', 'four'], gt: 2, last: 'three', contains: 'three', header: 0,
    native: ['two', 'four'], not: 2, has: 1, closest: 'p', filter: 'one', is: true, appended: 'five', ready: true,
  });
});

test('a lit element in the document before its definition takes its attributes', async () => {
  const r = await reportsOf('lit.html');
  assert.deepStrictEqual(r, { before: ['World', 3, 'Hello, World! 3'], after: 'Hello, Page! 3', late: 'Hello, Late!' });
});
