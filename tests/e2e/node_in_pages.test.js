'use strict';
// Node.js in the frames of a page, on test-hook pages in real renderers:
// the page's own fetch and its companions in a Node-enabled main world, a
// preload that holds back its code-loaded call (the document waits for it),
// one of two Node-enabled subframes removed while the other's timers keep
// running, and the renderer's crash keys as a frame's preload uses them.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir } = require('./harness');
const T = require('./fixed_texts');
const { readLog, runFilesScenario, writePreload } = require('./preload_scenario');

const I = `window.${T.kTestIpcGlobal}`;
const nodeMainWorld = {
  [T.kPageNodeIntegrationPreference]: true, [T.kPageContextIsolationPreference]: false,
};

const runScenario = async (...args) => (await runFilesScenario(...args)).result;

// The first page message on channel 'page', or null after 20 s.
const firstPageMessage = `
  const got = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, channel, value) => {
    if (channel === 'page') resolve(value);
  }));
  context.load();
  return await Promise.race([got, until(20000).then(() => null)]);`;

test("a Node-enabled main world's fetch and its companions are the page's", async () => {
  const dir = tempDir();
  // A relative URL and the document's own Response: Node.js's fetch would
  // refuse the one and answer with another Response.
  const page = `<title>t</title><script>
    const send = (value) => ${I}.ipc.${T.kIpcSendMethod}(false, 'page', value);
    fetch('data.txt').then(async (r) => send([r instanceof Response, await r.text(),
        new Request('data.txt').url === new URL('data.txt', location.href).href,
        new Headers({ a: '1' }).get('a'), new FormData() instanceof FormData,
        typeof require, typeof process]),
      (e) => send(['failed', String(e)]));
  </script>`;
  const preload = writePreload(dir, 'preload.js', `
    record([typeof fetch, window.fetch === fetch]);`);
  const result = await runScenario(dir, { 'index.html': page, 'data.txt': 'from the file' },
    firstPageMessage, { ...nodeMainWorld, [T.kPreloadPreference]: preload });
  assert.deepStrictEqual(result, [true, 'from the file', true, '1', true, 'function', 'object']);
  assert.deepStrictEqual(readLog(dir), [['function', true]]);
});

test('a preload that holds back its code-loaded call holds the document until it is made', async () => {
  const dir = tempDir();
  // The call is put off by a Node.js timer; the page's first script must
  // not run before it.
  const preload = writePreload(dir, 'preload.js', `
    record('preload');
    const loaded = process[${JSON.stringify(T.kAppCodeLoadedMethod)}];
    process[${JSON.stringify(T.kAppCodeLoadedMethod)}] = function () {
      setTimeout(() => { record('released'); loaded.call(process); }, 400);
    };
    window.recordFromPage = record;`);
  const result = await runScenario(dir, {
    'index.html': `<title>t</title><script>recordFromPage('page');
      ${I}.ipc.${T.kIpcSendMethod}(false, 'page', 'ran');</script>`,
  }, firstPageMessage, { ...nodeMainWorld, [T.kPreloadPreference]: preload });
  assert.strictEqual(result, 'ran');
  assert.deepStrictEqual(readLog(dir), ['preload', 'released', 'page']);
});

test("removing the first of two Node-enabled subframes leaves the second's and the main frame's timers running", async () => {
  const dir = tempDir();
  // Each frame ticks on a Node.js interval; the main frame removes the
  // first subframe when the main process asks.
  const preload = writePreload(dir, 'preload.js', `
    const name = process.${T.kProcessIsMainFrameKey} ? 'main' : location.pathname.split('/').pop();
    let n = 0;
    require('timers').setInterval(() => record([name, ++n]), 25);
    process.once('exit', () => record([name, 'exit']));
    if (name === 'main') {
      const { ${T.kPageIpcExportKey}: ipc } = require('brivanel');
      // A timer of this frame falls due while the removed frame's Node.js
      // cleans up: it must wait for the cleanup, not fail into it.
      ipc.on('remove', () => {
        require('timers').setTimeout(() => record(['main', 'due during the removal']), 0);
        for (const end = Date.now() + 5; Date.now() < end;);
        document.querySelector('iframe').remove();
      });
    }`);
  const result = await runScenario(dir, {
    'index.html': `<title>main</title><iframe src="a.html"></iframe><iframe src="b.html"></iframe>`,
    'a.html': '<title>a</title>',
    'b.html': '<title>b</title>',
  }, `
    const log = ${JSON.stringify(path.join(dir, 'log.jsonl'))};
    const records = () => {
      try {
        return require('fs').readFileSync(log, 'utf8').split('\\n').filter(Boolean).map((l) => JSON.parse(l));
      } catch { return []; }
    };
    const ticks = (name) => records().filter((r) => r[0] === name && r[1] !== 'exit').length;
    const exits = (name) => records().filter((r) => r[0] === name && r[1] === 'exit').length;
    const waitFor = async (check) => {
      for (let i = 0; i < 200 && !check(); ++i) await until(50);
      return check();
    };
    await context.load();
    const ticking = await waitFor(() => ['main', 'a.html', 'b.html'].every((n) => ticks(n) >= 3));
    hooks[T.kPageSendHook](page, 'remove', []);
    // Once the removed frame's environment heard that it goes, its timers
    // are over; the others' go on.
    const gone = await waitFor(() => exits('a.html') === 1);
    const at = { a: ticks('a.html'), b: ticks('b.html'), main: ticks('main') };
    const going = await waitFor(() => ticks('b.html') - at.b >= 5 && ticks('main') - at.main >= 5);
    const due = records().filter((r) => r[1] === 'due during the removal').length;
    return [ticking, gone, going, ticks('a.html') === at.a, exits('a.html'), exits('b.html'), due];`, {
    ...nodeMainWorld, [T.kNodeInSubFramesPreference]: true, [T.kPreloadPreference]: preload,
  });
  assert.deepStrictEqual(result, [true, true, true, true, 1, 0, 1]);
});

test("a frame's crash keys: set, cleared, listed, cut at the capacity, a long name refused with a warning", async () => {
  const dir = tempDir();
  const cap = T.kCrashKeyValueCapacity;
  const longName = 'n'.repeat(T.kCrashKeyNameLimit);
  const preload = writePreload(dir, 'preload.js', `
    const keys = process._linkedBinding(${JSON.stringify(T.kCrashKeysModule)});
    const set = keys[${JSON.stringify(T.kCrashKeysSetMethod)}];
    const clear = keys[${JSON.stringify(T.kCrashKeysClearMethod)}];
    const ours = () => Object.fromEntries(Object.entries(keys[${JSON.stringify(T.kCrashKeysListMethod)}]())
      .filter(([name]) => name.startsWith('gap-') || name === ${JSON.stringify(longName)})
      .map(([name, value]) => [name, value.length > 10 ? value.length : value]));
    process.on('warning', (w) => record(['warning', w.name, w.message.includes(${JSON.stringify(longName)})]));
    set('gap-a', 'one'); set('gap-b', 'two');
    record(ours());
    clear('gap-b'); clear('gap-never');
    record(ours());
    // Cut by bytes, never inside a character.
    set('gap-big', 'x'.repeat(${cap + 5})); set('gap-wide', 'x'.repeat(${cap - 1}) + '\\u00e9');
    set(${JSON.stringify(longName)}, 'refused');
    record(ours());`);
  const result = await runScenario(dir, {
    'index.html': `<title>t</title><script>${I}.ipc.${T.kIpcSendMethod}(false, 'page', 'ran');</script>`,
  }, firstPageMessage, { ...nodeMainWorld, [T.kPreloadPreference]: preload });
  assert.strictEqual(result, 'ran');
  assert.deepStrictEqual(readLog(dir), [
    { 'gap-a': 'one', 'gap-b': 'two' },
    { 'gap-a': 'one' },
    { 'gap-a': 'one', 'gap-big': cap, 'gap-wide': cap - 1 },
    ['warning', T.kCrashKeyWarningType, true],
  ]);
});

test("a renderer's Node.js reaches the renderer's five modules and the common ones, never a browser module", async () => {
  const dir = tempDir();
  const reachable = [T.kFilePathModule, T.kWorldBridgeModule, T.kCrashKeysModule, T.kRendererIpcModule,
    T.kWebFrameModule, T.kEmptyCommonModule];
  const browserOnly = [T.kAppModule, T.kAutoUpdaterModule, T.kCrashReporterModule, T.kPlatformStubModule];
  const preload = writePreload(dir, 'preload.js', `
    const found = (name) => { try { return typeof process._linkedBinding(name) === 'object'; } catch { return false; } };
    record([${JSON.stringify(reachable)}.map(found), ${JSON.stringify(browserOnly)}.map(found)]);`);
  const result = await runScenario(dir, {
    'index.html': `<title>t</title><script>${I}.ipc.${T.kIpcSendMethod}(false, 'page', 'ran');</script>`,
  }, firstPageMessage, { ...nodeMainWorld, [T.kPreloadPreference]: preload });
  assert.strictEqual(result, 'ran');
  assert.deepStrictEqual(readLog(dir), [[reachable.map(() => true), browserOnly.map(() => false)]]);
});
