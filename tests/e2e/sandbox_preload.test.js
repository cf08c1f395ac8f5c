'use strict';
// A sandboxed page's preload in a real renderer: the main process reads it
// and hands its source over, the preload runs before the page's first
// script with a `require` that gives only the allowed modules, and what it
// leaves on the window is all the page sees of it. A preload that throws
// or is missing leaves the page loading.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir } = require('./harness');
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
  }), 0));`;

const scenario = `
  const report = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, c, v) => resolve(v)));
  load();
  return await report;`;

async function runWithPreload(source, { sandbox = true, preloadPath } = {}) {
  const dir = tempDir();
  const preload = preloadPath ?? path.join(dir, 'preload.js');
  if (source !== undefined) fs.writeFileSync(preload, source);
  const options = {
    [T.kPageWebPreferencesOption]: { [T.kPageSandboxPreference]: sandbox, [T.kPreloadPreference]: preload },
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
    { name: 'not sandboxed', source: 'window.fromPreload = 1', sandbox: false, seen: null, logged: false },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { result, stderr } = await runWithPreload(c.source, c);
      assert.strictEqual(result.seen, c.seen);
      assert.strictEqual(stderr.includes(T.kSandboxPreloadErrorText), c.logged, stderr);
    });
  }
});
