'use strict';
// A page's DevTools front end, the built-in page of ours: opening and
// closing with their events, the front end's requests and replies, its
// settings kept in the session across runs, and a page that only pretends
// to be the front end.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function scenario(name, dir, switches = []) {
  fs.writeFileSync(path.join(dir, 'index.html'), '<title>inspected</title><p>page</p>');
  const r = await run([...switches, fixture('devtools_frontend_app'), texts, name, `file://${dir}/index.html`],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir }, timeoutMs: 90000 });
  assert.strictEqual(r.code, 0, `${r.stdout}\n${r.stderr}`);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  const out = JSON.parse(line);
  assert.strictEqual(out.error, undefined, out.error);
  return { result: out.result, stderr: r.stderr };
}

test('open, toggle and close: events in order, the page id call, the host object, replies only to well-formed requests', async () => {
  const { result } = await scenario('open', tempDir());
  assert.deepStrictEqual(result.beforeOpen, [false, null]);
  assert.strictEqual(result.whileOpening, true);
  assert.deepStrictEqual(result.tabId, [result.pageId]);
  assert.match(result.frontEndUrl, /^devtools:\/\/devtools\/frontend\/index\.html\?can_dock=true$/);
  assert.deepStrictEqual(result.hostKinds, ['object', 'function']);
  // Only the proper request was answered (sync information: one key, false).
  assert.deepStrictEqual(result.replies, [[1, { isSyncActive: false }]]);
  assert.strictEqual(result.afterToggle, false);
  assert.deepStrictEqual(result.events, [T.kDevToolsOpenedEvent, T.kDevToolsReloadPageEvent,
    T.kDevToolsClosedEvent, T.kDevToolsOpenedEvent, T.kDevToolsClosedEvent]);
});

test('the console evaluates in the inspected page through its agent: values, the title, a protocol error', async () => {
  const { result } = await scenario('console', tempDir());
  assert.deepStrictEqual(result.replies, [2, 'inspected', 'number']);
  assert.deepStrictEqual(result.typed, ['> 6*7', '< 42']);
});

test('settings the front end writes survive a restart; the saved dock side loses its quotes', async () => {
  const dir = tempDir();
  const first = await scenario('writeSettings', dir);
  assert.deepStrictEqual(first.result, { kept: 'yes', [T.kDockStateSetting]: '"bottom"' });
  const second = await scenario('readSettings', dir);
  assert.deepStrictEqual(second.result, { dock: ['bottom'], one: 'yes', none: null });
});

test('a page that loads the front end itself is heard by no embedder; its files stay inside the front end', async () => {
  const { result } = await scenario('impostor', tempDir());
  assert.strictEqual(result.plain, 'undefined');
  assert.strictEqual(result.kinds, 'object');
  assert.strictEqual(result.special, 0);
  assert.strictEqual(result.opened, false);
  assert.strictEqual(result.missing, 'failed');
});
