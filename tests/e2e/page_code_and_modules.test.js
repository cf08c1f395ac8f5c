'use strict';
// What the renderer's isolate answers a page, on each renderer road
// (sandboxed; Node.js in the main world; Node.js in the preload's isolated
// world only): code from strings and WebAssembly as the document's meta
// policy decides; import() and import.meta through the document's module
// map, for classic and module scripts alike; a preload's world keeps its
// own answers.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir } = require('./harness');
const T = require('./fixed_texts');
const { runFilesScenario } = require('./preload_scenario');

const I = `window.${T.kTestIpcGlobal}`;
const send = (value) => `${I}.ipc.${T.kIpcSendMethod}(false, 'page', ${value})`;
const roads = {
  sandboxed: {},
  'Node.js in the main world': {
    [T.kPageNodeIntegrationPreference]: true, [T.kPageContextIsolationPreference]: false,
  },
  'Node.js in the isolated world': { [T.kPageNodeIntegrationPreference]: true },
};

// Loads each of `pages` in turn and gives the message each sent.
const visit = (pages) => `
  const results = [];
  for (const name of ${JSON.stringify(pages)}) {
    const got = new Promise((resolve) => object().on(T.kPageMessageEvent, function once(e, i, channel, value) {
      if (channel !== 'page') return;
      object().off(T.kPageMessageEvent, once);
      resolve(value);
    }));
    hooks[T.kPageLoadHook](page, context.url.replace('index.html', name));
    results.push(await Promise.race([got, until(20000).then(() => 'no message')]));
  }
  return results;`;

test("a document's meta policy decides eval and WebAssembly in its main world on every road", async () => {
  // [policy (null: none), eval allowed, WebAssembly allowed]
  const cases = [
    [null, true, true],
    ["script-src 'self' 'unsafe-inline'", false, false],
    ["script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'", false, true],
    ["default-src 'self' 'unsafe-inline' 'unsafe-eval'", true, true],
  ];
  const files = {};
  cases.forEach(([policy], i) => {
    const meta = policy === null ? '' : `<meta http-equiv="Content-Security-Policy" content="${policy}">`;
    files[`p${i}.html`] = `<title>t</title>${meta}<script>
      const allowed = (f) => { try { f(); return true; } catch (e) { return e.name; } };
      ${send(`[allowed(() => eval('1')), allowed(() => new Function('return 1')),
        allowed(() => new WebAssembly.Module(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]))),
        ${I}.${T.kTestIpcWebFrame}.${T.kFrameIsEvalAllowed}()]`)};
    </script>`;
  });
  for (const [road, prefs] of Object.entries(roads)) {
    const { result } = await runFilesScenario(tempDir(), files, visit(Object.keys(files)), prefs);
    // The frame object's answer agrees.
    const expected = cases.map(([, evalAllowed, wasm]) => [evalAllowed || 'EvalError', evalAllowed || 'EvalError',
      wasm || 'CompileError', evalAllowed]);
    assert.deepStrictEqual(result, expected, road);
  }
});

test("import() and import.meta in a page: one module map for classic and module scripts, errors as rejections", async () => {
  const files = {
    'index.html': `<title>modules</title>
      <script>window.fromClassic = import('./a.js');</script>
      <script type="module" src="./a.js"></script>
      <script type="module">
        import { self } from './a.js';
        import metaUrl from './meta.js';
        const settle = (p) => p.then(() => 'resolved', (e) => [e.constructor.name, e.message]);
        const fromClassic = await window.fromClassic;
        const graph = await import('./b.js');
        ${send(`{
          one: fromClassic.self === self && (await import('./a.js')).self === self,
          runs: globalThis.aRuns, meta: metaUrl, inline: import.meta.url, graph: graph.value,
          missing: await settle(import('./missing.js')), bare: await settle(import('bare')),
          broken: (await settle(import('./broken.js')))[0], thrown: await settle(import('./throws.js')),
        }`)};
      </script>`,
    'a.js': 'globalThis.aRuns = (globalThis.aRuns ?? 0) + 1; export const self = {};',
    'b.js': `import { self } from './a.js';
      const again = await import('./a.js');
      const c = await import('./sub/c.js');
      export const value = [again.self === self, c.where, c.up];`,
    'meta.js': 'export default import.meta.url;',
    'broken.js': 'export const = ;',
    'throws.js': "throw new RangeError('at evaluation');",
  };
  for (const [road, prefs] of Object.entries(roads)) {
    const dir = tempDir();
    fs.mkdirSync(path.join(dir, 'sub'));
    files['sub/c.js'] = "import { self } from '../a.js'; export const where = import.meta.url; export const up = typeof self;";
    const { result: [out] } = await runFilesScenario(dir, files, visit(['index.html']), prefs);
    const base = `file://${dir}/`;
    assert.deepStrictEqual(out, {
      one: true, runs: 1, meta: `${base}meta.js`, inline: `${base}index.html`,
      graph: [true, `${base}sub/c.js`, 'object'],
      missing: ['TypeError', `${T.kModuleImportError}${base}missing.js`],
      bare: ['TypeError', `${T.kModuleResolveError}bare`],
      broken: 'SyntaxError', thrown: ['RangeError', 'at evaluation'],
    }, road);
  }
});

test("a preload's isolated world keeps its own answers: eval under the page's policy, Node.js's vm, no import()", async () => {
  const page = `<title>t</title><meta http-equiv="Content-Security-Policy" content="script-src 'self' 'unsafe-inline'">
    <script>
      const wait = () => window.preloadSeen ? ${send('window.preloadSeen')} : setTimeout(wait, 10);
      wait();
    </script>`;
  // Sandboxed and with Node.js, both with context isolation.
  for (const [road, prefs, importError] of [
    ['sandboxed', { [T.kPageSandboxPreference]: true }, T.kImportUnavailableError],
    ['Node.js', { [T.kPageNodeIntegrationPreference]: true }, T.kNodeImportUnavailableError],
  ]) {
    const dir = tempDir();
    const preload = path.join(dir, 'preload.js');
    fs.writeFileSync(preload, `
      const { ${T.kWorldBridgeExportKey}: bridge } = require('brivanel');
      const allowed = (f) => { try { f(); return true; } catch (e) { return e.name; } };
      window.addEventListener('DOMContentLoaded', () => {
        const seen = { eval: allowed(() => eval('1')) };
        if (typeof process.versions?.node === 'string') {
          const vm = require('vm');
          seen.vm = allowed(() => vm.runInNewContext('eval("1")'));
          seen.vmClosed = allowed(() => vm.runInNewContext('eval("1")', {}, { contextCodeGeneration: { strings: false } }));
        }
        import('./a.js').then(() => 'resolved', (e) => [e.constructor.name, e.message]).then((result) => {
          seen.import = result;
          bridge.${T.kPublishIntoWorld}(0, 'preloadSeen', seen);
        });
      });`);
    const { result: [seen] } = await runFilesScenario(dir, { 'index.html': page, 'a.js': 'export {};' },
      visit(['index.html']), { ...prefs, [T.kPreloadPreference]: preload });
    const expected = { eval: true, import: ['TypeError', importError] };
    if (road === 'Node.js') Object.assign(expected, { vm: true, vmClosed: 'EvalError' });
    assert.deepStrictEqual(seen, expected, road);
  }
});
