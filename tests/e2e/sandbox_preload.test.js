'use strict';
// A sandboxed page's preload in a real renderer: the main process reads it
// and hands its source over, the preload runs before the page's first
// script with a `require` that gives only the allowed modules, and what it
// leaves on the window is all the page sees of it. A preload that throws
// or is missing leaves the page loading. The session's preloads run before
// the page's own on both renderer kinds; subframes run them by the page's
// subframes preference; an isolated preload publishes through the world
// bridge.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir, tool, tools } = require('./harness');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

const I = `window.${T.kTestIpcGlobal}`;
const noModule = (name) => T.kSandboxNoModuleFormat.replace('%s', name);

// The page reports what it saw of the preload, through the test IPC object.
// It reports after its load event, so that the document's events are in.
const pageScript = `
  window.pageRan = true;
  const requireInPage = typeof require;
  window.addEventListener('load', () => setTimeout(() => ${I}.ipc.${T.kIpcSendMethod}(false, 'report', {
    seen: window.fromPreload === undefined ? null : JSON.parse(JSON.stringify(window.fromPreload)),
    requireInPage,
    page: window.api && {
      greet: window.api.greet('page'), data: window.api.data, frozen: Object.isFrozen(window.api.data),
      leaked: typeof window.leaked, require: typeof window.require,
    },
  }), 0));`;

const scenario = `
  const report = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, c, v) => resolve(v)));
  load();
  return await report;`;

// Without context isolation unless `prefs` ask for it: the preload's
// window is the page's.
async function runWithPreload(source, { sandbox = true, preloadPath, prefs = {} } = {}) {
  const dir = tempDir();
  const preload = preloadPath ?? path.join(dir, 'preload.js');
  if (source !== undefined) fs.writeFileSync(preload, source);
  const options = {
    [T.kPageWebPreferencesOption]: {
      [T.kPageSandboxPreference]: sandbox, [T.kPreloadPreference]: preload,
      [T.kPageContextIsolationPreference]: false, ...prefs,
    },
  };
  return runScenario(pageScript, scenario, { options, env: { [T.kEnableLoggingEnvVar]: '' } });
}

const events = [T.kProcessLoadedEvent, T.kDocumentStartEvent, T.kDocumentEndEvent,
  T.kProcessExitEvent];

test('a sandboxed preload runs first with a restricted require, hears the document events; the page sees only what it left', async () => {
  const { result } = await runWithPreload(`
    const seen = { pageRanFirst: window.pageRan === true, modules: {} };
    for (const name of ['fs', 'child_process', 'events', 'timers', 'url']) {
      try { seen.modules[name] = typeof require(name); } catch (e) { seen.modules[name] = e.message; }
    }
    seen.sandboxed = process.${T.kSandboxedProcessKey};
    seen.events = [];
    for (const name of ${JSON.stringify(events)})
      process.on(name, () => seen.events.push(name));
    window.fromPreload = seen;
  `);
  assert.deepStrictEqual(result.seen, {
    pageRanFirst: false,
    modules: {
      fs: noModule('fs'), child_process: noModule('child_process'),
      events: 'function', timers: 'object', url: 'object',
    },
    sandboxed: true,
    events: events.slice(0, 3),  // no exit while the page lives
  });
  assert.strictEqual(result.requireInPage, 'undefined');
});

test('preloads that throw, do not compile, are missing, or belong to an unsandboxed page', async (t) => {
  const cases = [
    { name: 'throws', source: 'window.fromPreload = 1; throw new Error("preload failed")', seen: 1, logged: true },
    { name: 'does not compile', source: 'this is not script', seen: null, logged: true },
    { name: 'missing file', preloadPath: '/nonexistent/preload.js', seen: null, logged: true },
    // Refused as the preferences are read: nothing is asked for.
    { name: 'relative path', preloadPath: 'preload.js', seen: null, logged: false },
    { name: 'not sandboxed', source: 'window.fromPreload = 1', sandbox: false, seen: null, logged: false,
      prefs: { [T.kPageContextIsolationPreference]: true } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { result, stderr } = await runWithPreload(c.source, c);
      assert.strictEqual(result.seen, c.seen);
      assert.strictEqual(stderr.includes(T.kSandboxPreloadErrorText), c.logged, stderr);
    });
  }
});

// Each frame of the page reports, after its load, what its preloads left on
// its window: [frame, window.order].
const reportOrder = `window.addEventListener('load', () => setTimeout(() =>
  ${I}.ipc.${T.kIpcSendMethod}(false, 'report', [window === top ? 'main' : 'sub', window.order ?? null]), 0));`;
const collect = (count, before = '') => `
  ${before}
  const reports = [];
  const all = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, c, v) => {
    reports.push(v);
    if (reports.length === ${count}) resolve();
  }));
  load();
  await Promise.race([all, new Promise((r) => setTimeout(r, 20000))]);
  await new Promise((r) => setTimeout(r, 300));
  return reports.sort();`;
const pushOrder = (name) => `window.order = (window.order || []).concat(${JSON.stringify(name)});`;

test("the session's preloads run before the page's own, from an archive too, relative ones left out: sandboxed and with Node.js", async () => {
  const roads = [
    ['sandboxed', { [T.kPageSandboxPreference]: true }],
    ['Node.js', { [T.kPageSandboxPreference]: false, [T.kPageNodeIntegrationPreference]: true }],
  ];
  for (const [road, prefs] of roads) {
    const dir = tempDir();
    const packed = path.join(dir, 'packed');
    fs.mkdirSync(packed);
    fs.writeFileSync(path.join(packed, 'session.js'), pushOrder('session'));
    const archive = path.join(dir, 'app.vesk');
    tool(tools.vesk, ['pack', packed, archive]);
    const own = path.join(dir, 'own.js');
    fs.writeFileSync(own, pushOrder('own'));
    fs.writeFileSync(path.join(dir, 'relative.js'), pushOrder('relative'));
    const sessionPreloads = [path.join(archive, 'session.js'), 'relative.js'];
    const { result, stderr } = await runScenario(reportOrder, collect(1,
      `hooks[T.kPageSetSessionPreloadsHook]('', ${JSON.stringify(sessionPreloads)});`), {
      options: { [T.kPageWebPreferencesOption]: {
        ...prefs, [T.kPageContextIsolationPreference]: false, [T.kPreloadPreference]: own,
      } },
      env: { [T.kEnableLoggingEnvVar]: '1' },
    });
    assert.deepStrictEqual(result, [['main', ['session', 'own']]], road);
    assert.ok(stderr.includes(T.kRelativePreloadPathError + 'relative.js'), `${road}\n${stderr}`);
  }
});

test("a sandboxed page's subframes run the preload only when the page gives Node.js integration to subframes", async () => {
  for (const subframes of [false, true]) {
    const dir = tempDir();
    const preload = path.join(dir, 'preload.js');
    fs.writeFileSync(preload, pushOrder('preload'));
    const { result } = await runScenario(reportOrder, collect(2), {
      options: { [T.kPageWebPreferencesOption]: {
        [T.kPageSandboxPreference]: true, [T.kPageContextIsolationPreference]: false,
        [T.kSubframeIpcPreference]: true, [T.kNodeInSubFramesPreference]: subframes,
        [T.kPreloadPreference]: preload,
      } },
      subframeScript: reportOrder,
    });
    assert.deepStrictEqual(result, [['main', ['preload']], ['sub', subframes ? ['preload'] : null]],
      `subframes ${subframes}`);
  }
});

test('a sandboxed, isolated preload publishes through the world bridge; the page sees only the published key', async () => {
  const bridge = `require(${JSON.stringify(T.kPublicModuleName)}).${T.kWorldBridgeExportKey}`;
  const { result } = await runWithPreload(`
    window.leaked = 'preload';
    const api = { greet: (name) => 'hello ' + name + (window.leaked ? ' from the preload' : ''),
      data: { list: [1, 2], nested: { n: 3 } } };
    ${bridge}.${T.kPublishIntoWorld}(0, 'api', api);
  `, { prefs: { [T.kPageContextIsolationPreference]: true } });
  assert.deepStrictEqual(result.seen, null);
  assert.deepStrictEqual(result.page, {
    greet: 'hello page from the preload', data: { list: [1, 2], nested: { n: 3 } },
    frozen: true, leaked: 'undefined', require: 'undefined',
  });
});
