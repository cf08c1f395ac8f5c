'use strict';
// Preloads and Node.js in pages, on test-hook pages in real renderers: where
// a preload runs and what the page's own scripts get, a preload that throws,
// the order of the preload, `process`'s events and the page's scripts, and
// Node.js in two frames of one renderer across reloads.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir, tool, tools } = require('./harness');
const T = require('./fixed_texts');
const { readLog, runFilesScenario, writePreload } = require('./preload_scenario');

const I = `window.${T.kTestIpcGlobal}`;

// A sandboxed preload has no fs: record(value) sends
// the value to the main process on the 'record' channel (see
// heardRecords).
function writeSandboxedPreload(dir, name, body) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, `'use strict';
const record = (value) => require(${JSON.stringify(T.kPublicModuleName)}).${T.kPageIpcExportKey}.send('record', value);
${body}
`);
  return file;
}
// Scenario code: collects what sandboxed preloads record into `records`.
const heardRecords = `
  const records = [];
  object().on(T.kPageMessageEvent, (e, i, channel, value) => {
    if (channel === 'record') records.push(value[0]);
  });`;

const runScenario = runFilesScenario;

// Each frame reports what its own scripts see, as its first script: its
// `require`, and Node.js's `process` (the page's own may have a stand-in).
const reportScript = `<script>${I}.ipc.${T.kIpcSendMethod}(false, 'page',
  [window === top ? 'main' : 'sub', typeof require,
   typeof (globalThis.process && process.versions && process.versions.node)]);</script>`;
// Collects `count` page reports (or what came within the time).
const collectReports = (count) => `
  const reports = [];
  const all = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, channel, value) => {
    if (channel !== 'page') return;
    reports.push(value);
    if (reports.length === ${count}) resolve();
  }));
  context.load();
  await Promise.race([all, until(20000)]);
  await until(200);
  return reports.sort();`;

// Each frame's first script for the table below: what the frame's own
// scripts see of Node.js and of the preload's globals, and, in the main
// frame, an echo of the main process's message as the test object hears it
// in the page's own world.
const tableScript = `<script>${I}.ipc.${T.kIpcSendMethod}(false, 'page',
  [window === top ? 'main' : 'sub', typeof require,
   typeof (globalThis.process && process.versions && process.versions.node),
   typeof window.preloadGlobal, typeof window.published]);
  ${I}.${T.kScriptIpcOn}('to-frames', (internal, channel, ports, value) =>
    ${I}.ipc.${T.kIpcSendMethod}(false, 'page-heard', [window === top ? 'main' : 'sub', value]));</script>`;

test('preloads: where they run, what the page keeps and where the main process is heard, by isolation, Node.js and frame', async () => {
  const P = T.kPreloadPreference;
  // [name, preferences, the preloads' records (sorted), the pages' reports
  // (sorted)]. A preload records where it runs, then whether the main
  // process's message reached its listener; it leaves a global of its own
  // and publishes `published` into the main world through the bridge. With
  // isolation the page sees only what was published; without, the
  // preload's world is the page's.
  const cases = [
    ['no isolation, Node.js, main frame only',
      { [T.kPageNodeIntegrationPreference]: true, [T.kPageContextIsolationPreference]: false },
      [['heard', 'main', ['m']], ['main', 'function', false]],
      [['main', 'function', 'string', 'string', 'object'],
        ['sub', 'undefined', 'undefined', 'undefined', 'undefined']]],
    ['no isolation, no Node.js, unsandboxed: the preload keeps Node.js, the page has none',
      { [T.kPageContextIsolationPreference]: false, [T.kPageSandboxPreference]: false },
      [['heard', 'main', ['m']], ['main', 'function', false]],
      [['main', 'undefined', 'undefined', 'string', 'object'],
        ['sub', 'undefined', 'undefined', 'undefined', 'undefined']]],
    ['no isolation, Node.js in subframes too',
      { [T.kPageNodeIntegrationPreference]: true, [T.kPageContextIsolationPreference]: false,
        [T.kNodeInSubFramesPreference]: true },
      [['heard', 'main', ['m']], ['main', 'function', false], ['sub', 'function', false]],
      [['main', 'function', 'string', 'string', 'object'],
        ['sub', 'function', 'string', 'string', 'object']]],
    // With isolation the preload's world is not the page's: nothing of
    // Node.js or of the preload's own globals reaches the page's scripts,
    // and the main process's message is heard in the preload's world.
    ['isolation, Node.js',
      { [T.kPageNodeIntegrationPreference]: true, [T.kPageContextIsolationPreference]: true },
      [['heard', 'main', ['m']], ['main', 'function', true]],
      [['main', 'undefined', 'undefined', 'undefined', 'object'],
        ['sub', 'undefined', 'undefined', 'undefined', 'undefined']]],
    ['isolation, Node.js in subframes too',
      { [T.kPageNodeIntegrationPreference]: true, [T.kPageContextIsolationPreference]: true,
        [T.kNodeInSubFramesPreference]: true },
      [['heard', 'main', ['m']], ['main', 'function', true], ['sub', 'function', true]],
      [['main', 'undefined', 'undefined', 'undefined', 'object'],
        ['sub', 'undefined', 'undefined', 'undefined', 'object']]],
    // Sandboxed: the preload runs with the bundle's restricted require in
    // the same world as with Node.js, hears the main process there through
    // the same API, and the page gets no require either way.
    ['sandbox, no isolation, main frame only',
      { [T.kPageSandboxPreference]: true, [T.kPageContextIsolationPreference]: false },
      [['heard', 'main', ['m']], ['main', 'function', false]],
      [['main', 'undefined', 'undefined', 'string', 'object'],
        ['sub', 'undefined', 'undefined', 'undefined', 'undefined']]],
    ['sandbox, no isolation, subframes too',
      { [T.kPageSandboxPreference]: true, [T.kPageContextIsolationPreference]: false,
        [T.kNodeInSubFramesPreference]: true },
      [['heard', 'main', ['m']], ['main', 'function', false], ['sub', 'function', false]],
      [['main', 'undefined', 'undefined', 'string', 'object'],
        ['sub', 'undefined', 'undefined', 'string', 'object']]],
    ['sandbox, isolation, main frame only',
      { [T.kPageSandboxPreference]: true, [T.kPageContextIsolationPreference]: true },
      [['heard', 'main', ['m']], ['main', 'function', true]],
      [['main', 'undefined', 'undefined', 'undefined', 'object'],
        ['sub', 'undefined', 'undefined', 'undefined', 'undefined']]],
    ['sandbox, isolation, subframes too',
      { [T.kPageSandboxPreference]: true, [T.kPageContextIsolationPreference]: true,
        [T.kNodeInSubFramesPreference]: true },
      [['heard', 'main', ['m']], ['main', 'function', true], ['sub', 'function', true]],
      [['main', 'undefined', 'undefined', 'undefined', 'object'],
        ['sub', 'undefined', 'undefined', 'undefined', 'object']]],
  ];
  for (const [name, prefs, preloads, pages] of cases) {
    const dir = tempDir();
    const sandboxed = prefs[T.kPageSandboxPreference] === true;
    // Written alike for both roads: the renderer API's page traffic and
    // world bridge.
    const preload = (sandboxed ? writeSandboxedPreload : writePreload)(dir, 'preload.js', `
      const where = process.${T.kProcessIsMainFrameKey} ? 'main' : 'sub';
      record([where, typeof require, process.${T.kProcessContextIsolatedKey}]);
      const api = require(${JSON.stringify(T.kPublicModuleName)});
      api.${T.kPageIpcExportKey}.on('to-frames', (event, ...args) =>
        record(['heard', where, args]));
      window.preloadGlobal = 'kept';
      try {
        api.${T.kWorldBridgeExportKey}.${T.kPublishIntoWorld}(0, 'published', { where });
      } catch (error) {
        record(['publish', where, error.message]);
      }`);
    const { result } = await runScenario(dir, {
      'index.html': `<title>main</title>${tableScript}<iframe src="child.html"></iframe>`,
      'child.html': `<title>child</title>${tableScript}`,
    }, `${heardRecords}
      const reports = [];
      let echoed;
      const echo = new Promise((resolve) => { echoed = resolve; });
      const all = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, channel, value) => {
        if (channel === 'page-heard') echoed(value);
        if (channel !== 'page') return;
        reports.push(value);
        if (reports.length === 2) resolve();
      }));
      context.load();
      await Promise.race([all, until(20000)]);
      hooks[T.kPageSendHook](page, 'to-frames', 'm');
      const heard = await Promise.race([echo, until(5000)]);
      for (let i = 0; i < 50 && records.length < ${sandboxed ? preloads.length : 0}; ++i) await until(100);
      await until(200);
      return { reports: reports.sort(), heard, records };`,
    { ...prefs, [T.kSubframeIpcPreference]: true, [P]: preload });
    assert.deepStrictEqual(result.reports, pages, name);
    // The test object in the page's own world hears the main process too.
    assert.deepStrictEqual(result.heard, ['main', 'm'], name);
    assert.deepStrictEqual((sandboxed ? result.records : readLog(dir)).sort(), preloads, name);
  }
});

test('a preload that throws is reported and the page still loads; a relative one is refused', async () => {
  const dir = tempDir();
  const preload = writePreload(dir, 'throws.js', `record('ran'); throw new Error('preload-broke');`);
  const prefs = { [T.kPageNodeIntegrationPreference]: true, [T.kPageContextIsolationPreference]: false };
  const { result, stderr } = await runScenario(dir, { 'index.html': `<title>t</title>${reportScript}` },
    collectReports(1), { ...prefs, [T.kPreloadPreference]: preload });
  assert.deepStrictEqual(result, [['main', 'function', 'string']]);
  assert.deepStrictEqual(readLog(dir), ['ran']);
  assert.ok(stderr.includes(T.kPreloadErrorLog) && stderr.includes('preload-broke'), stderr);

  const other = tempDir();
  writePreload(other, 'relative.js', `record('ran');`);
  const refused = await runScenario(other, { 'index.html': `<title>t</title>${reportScript}` },
    collectReports(1), { ...prefs, [T.kPreloadPreference]: 'relative.js' });
  assert.deepStrictEqual(refused.result, [['main', 'function', 'string']]);
  assert.deepStrictEqual(readLog(other), []);
  assert.ok(refused.stderr.includes(T.kRelativePreloadLog), refused.stderr);
});

test('a preload inside an archive runs and requires what lies beside it', async () => {
  const dir = tempDir();
  const packed = path.join(dir, 'packed');
  fs.mkdirSync(packed);
  writePreload(packed, 'preload.js', `record(['archive', require('./helper.js'), __filename.includes('app.vesk')]);`);
  fs.writeFileSync(path.join(packed, 'helper.js'), `module.exports = 'helped';`);
  const archive = path.join(dir, 'app.vesk');
  tool(tools.vesk, ['pack', packed, archive]);
  // The log the packed preload writes lies in the folder it was packed from.
  const prefs = { [T.kPageNodeIntegrationPreference]: true, [T.kPageContextIsolationPreference]: false };
  const { result } = await runScenario(dir, { 'index.html': `<title>t</title>${reportScript}` },
    collectReports(1), { ...prefs, [T.kPreloadPreference]: path.join(archive, 'preload.js') });
  assert.deepStrictEqual(result, [['main', 'function', 'string']]);
  assert.deepStrictEqual(readLog(packed), [['archive', 'helped', true]]);
});

test("the renderer API's page traffic is the application's: sent as not internal, internal messages never heard; both roads", async () => {
  const roads = [
    ['Node.js', writePreload, { [T.kPageNodeIntegrationPreference]: true }],
    ['sandboxed', writeSandboxedPreload, { [T.kPageSandboxPreference]: true }],
  ];
  for (const [road, write, prefs] of roads) {
    const dir = tempDir();
    const preload = write(dir, 'preload.js', `
      const { ${T.kPageIpcExportKey}: ipc } = require('brivanel');
      ipc.on('to-page', (event, ...args) => {
        record(['heard', ...args]);
        ipc.send('done', ipc.sendSync('sync', 2), typeof event.sender.send);
      });
      ipc.invoke('double', 21).then((answer) => ipc.send('answer', answer));`);
    const { result } = await runScenario(dir, { 'index.html': '<title>t</title>' }, `${heardRecords}
      const seen = [];
      object().on(T.kPageInvokeEvent, (e, internal, channel, value) => {
        seen.push(['invoke', internal, channel, value]);
        e[T.kIpcReplyChannelKey][T.kIpcReplyMethod](value[0] * 2);
      });
      object().on(T.kPageSyncMessageEvent, (e, internal, channel, value) => {
        seen.push(['sync', internal, channel, value]);
        e[T.kIpcReplyChannelKey][T.kIpcReplyMethod]('synced');
      });
      const done = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, internal, channel, value) => {
        if (channel === 'record') return;
        seen.push(['message', internal, channel, value]);
        if (channel === 'done') resolve();
      }));
      await context.load();
      // The runtime's own message first: the application's listener never
      // hears it.
      hooks[T.kPageSendHook](page, 'to-page', ['internal'], true);
      hooks[T.kPageSendHook](page, 'to-page', ['a', 1]);
      await Promise.race([done, until(20000)]);
      return { seen, records };`, {
      ...prefs, [T.kPageContextIsolationPreference]: false, [T.kPreloadPreference]: preload,
    });
    assert.deepStrictEqual(result.seen, [
      ['invoke', false, 'double', [21]],
      ['message', false, 'answer', [42]],
      ['sync', false, 'sync', [2]],
      ['message', false, 'done', ['synced', 'function']],
    ], road);
    const records = write === writePreload ? readLog(dir) : result.records;
    assert.deepStrictEqual(records, [['heard', 'a', 1]], road);
  }
});

test('one recorded list: the preload, then loaded, document start, the page, document end; exit on navigation and close', async () => {
  const dir = tempDir();
  const preload = writePreload(dir, 'preload.js', `
    record('preload');
    process.once('loaded', () => record('loaded'));
    process.once(${JSON.stringify(T.kDocumentStartEvent)}, () => record('start'));
    process.once(${JSON.stringify(T.kDocumentEndEvent)}, () => record('end'));
    process.once('exit', () => record('exit'));
    window.recordFromPage = record;`);
  const { result } = await runScenario(dir, {
    'index.html': `<title>t</title><script>recordFromPage('page')</script>`,
  }, `
    await context.load();
    await until(300);
    await hooks[T.kPageReloadHook](page);
    await until(300);
    hooks[T.kPageDestroyHook](page);
    await until(500);
    return true;`, {
    [T.kPageNodeIntegrationPreference]: true, [T.kPageContextIsolationPreference]: false,
    [T.kPreloadPreference]: preload,
  });
  assert.strictEqual(result, true);
  const one = ['preload', 'loaded', 'start', 'page', 'end', 'exit'];
  assert.deepStrictEqual(readLog(dir), [...one, ...one]);
});

test("with isolation, exit reaches the preload's world on navigation: Node.js and sandboxed", async () => {
  const roads = [
    ['Node.js', writePreload, { [T.kPageNodeIntegrationPreference]: true }],
    ['sandboxed', writeSandboxedPreload, { [T.kPageSandboxPreference]: true }],
  ];
  for (const [road, write, prefs] of roads) {
    const dir = tempDir();
    const preload = write(dir, 'preload.js', `
      record('preload');
      process.once('exit', () => record('exit'));`);
    const { result } = await runScenario(dir, { 'index.html': '<title>t</title>' }, `${heardRecords}
      await context.load();
      await until(300);
      await hooks[T.kPageReloadHook](page);
      for (let i = 0; i < 50 && records.length < 3; ++i) await until(100);
      return records;`, {
      ...prefs, [T.kPageContextIsolationPreference]: true, [T.kPreloadPreference]: preload,
    });
    const records = write === writePreload ? readLog(dir) : result;
    assert.deepStrictEqual(records.slice(0, 3), ['preload', 'exit', 'preload'], road);
  }
});

test('Node.js in two frames: own environments and context ids; five reloads keep timers, fs and promises running', async () => {
  const dir = tempDir();
  const preload = writePreload(dir, 'preload.js', `
    const { setTimeout: later } = require('timers');
    const id = process.${T.kProcessContextIdKey};
    later(() => fs.readFile(__filename, (error, data) =>
      Promise.resolve(data.length).then((n) => record([id, window === top, n > 0 && !error]))), 20);`);
  const { result } = await runScenario(dir, {
    'index.html': `<title>main</title><iframe src="child.html"></iframe>`,
    'child.html': `<title>child</title>`,
  }, `
    const count = () => require('fs').readFileSync(${JSON.stringify(path.join(dir, 'log.jsonl'))}, 'utf8')
      .split('\\n').filter(Boolean).length;
    const waitFor = async (n) => {
      for (let i = 0; i < 200; ++i) {
        try { if (count() >= n) return true; } catch {}
        await until(50);
      }
      return false;
    };
    await context.load();
    const rounds = [await waitFor(2)];
    for (let i = 1; i <= 5; ++i) {
      await hooks[T.kPageReloadHook](page);
      rounds.push(await waitFor(2 * (i + 1)));
    }
    return rounds;`, {
    [T.kPageNodeIntegrationPreference]: true, [T.kPageContextIsolationPreference]: false,
    [T.kNodeInSubFramesPreference]: true, [T.kPreloadPreference]: preload,
  });
  assert.deepStrictEqual(result, [true, true, true, true, true, true]);
  const records = readLog(dir);
  assert.strictEqual(records.length, 12);
  // Every context its own id, all of one renderer client: one Node.js
  // initialisation served them all.
  const ids = records.map((r) => r[0]);
  assert.strictEqual(new Set(ids).size, 12);
  const clients = new Set(ids.map((id) => id.slice(0, id.lastIndexOf(T.kContextIdSeparator))));
  assert.strictEqual(clients.size, 1);
  assert.ok(records.every((r) => r[2] === true));
  assert.strictEqual(records.filter((r) => r[1]).length, 6);
});

test("an isolated preload reaches another frame's window only of its own origin", async () => {
  const dir = tempDir();
  const preload = writePreload(dir, 'preload.js', `
    window.addEventListener('DOMContentLoaded', () =>
      record([document.title, top === window ? 'self' : top === null ? 'null' : top.document.title]));`);
  const { result } = await runScenario(dir, {
    'index.html': `<title>main</title><iframe src="child.html"></iframe>
      <iframe src="data:text/html,<title>opaque</title>"></iframe>`,
    'child.html': '<title>child</title>',
  }, `
    const lines = () => require('fs').readFileSync(${JSON.stringify(path.join(dir, 'log.jsonl'))}, 'utf8')
      .split('\\n').filter(Boolean).length;
    await context.load();
    for (let i = 0; i < 100; ++i) {
      try { if (lines() >= 3) break; } catch {}
      await until(50);
    }
    await until(100);
    return true;`, {
    [T.kPageContextIsolationPreference]: true, [T.kPageSandboxPreference]: false,
    [T.kNodeInSubFramesPreference]: true, [T.kPreloadPreference]: preload,
  });
  assert.strictEqual(result, true);
  // The subframes' own scripts cannot reach the main frame's window (each
  // file document and the data: one have origins of their own): nor can
  // their preloads, through the membrane.
  assert.deepStrictEqual(readLog(dir).sort(), [['child', 'null'], ['main', 'self'], ['opaque', 'null']]);
});
