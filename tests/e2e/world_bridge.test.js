'use strict';
// The world bridge as a page and its isolated preload see it, on test-hook
// pages in real renderers: the preload's world reaches the page's window
// and document through the membrane from its first line, each kind of
// value arrives as what it is in the other world, and a page that patches
// its built-ins changes nothing of what the preload computes nor reaches
// the preload's world through what it is given.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir } = require('./harness');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

const I = `window.${T.kTestIpcGlobal}`;
const publish = `process._linkedBinding(${JSON.stringify(T.kWorldBridgeModule)}).${T.kPublishIntoWorld}`;

// Runs `pageScript` (which ends by report(value)) on an isolated,
// unsandboxed page whose preload is `preload`; answers the report and the
// lines the preload recorded.
async function runIsolated(preload, pageScript, { body = '' } = {}) {
  const dir = tempDir();
  const file = path.join(dir, 'preload.js');
  const log = path.join(dir, 'log.jsonl');
  fs.writeFileSync(file, `'use strict';
const record = (value) => require('fs').appendFileSync(${JSON.stringify(log)}, JSON.stringify(value) + '\\n');
${preload}`);
  const options = {
    [T.kPageWebPreferencesOption]: {
      [T.kPageContextIsolationPreference]: true, [T.kPageSandboxPreference]: false,
      [T.kPreloadPreference]: file,
    },
  };
  const script = `${body ? `document.body.insertAdjacentHTML('beforeend', ${JSON.stringify(body)});` : ''}
    const report = (value) => ${I}.ipc.${T.kIpcSendMethod}(false, 'report', value);
    (async () => { ${pageScript} })().catch((e) => report('page failed: ' + e.message));`;
  const { result } = await runScenario(script, `
    const report = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, c, v) => {
      if (c === 'report') resolve(v);
    }));
    load();
    return await Promise.race([report, new Promise((r) => setTimeout(() => r('no report'), 20000))]);`,
  { options });
  const records = fs.existsSync(log)
    ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : [];
  return { result, records };
}

test("an isolated preload has the page's window and document from its first line, as the engine made them", async () => {
  const { result, records } = await runIsolated(`
    record(['first line', typeof window, window === globalThis, window === top, typeof document,
      typeof require, typeof process.versions.node]);
    window.addEventListener('DOMContentLoaded', () => {
      const title = document.querySelector('title');
      record(['loaded', document.title, title.textContent, title instanceof HTMLElement,
        document.querySelector('#x').getAttribute('data-k'), typeof window.pageOwn]);
    });
    window.mine = 'preload';`, `
    // The page's own expandos and patches: none reaches the preload.
    Object.defineProperty(document, 'title', { get: () => 'patched' });
    document.querySelector = () => null;
    HTMLElement.prototype.addEventListener = () => {};
    window.pageOwn = 1;
    await new Promise((resolve) => addEventListener('load', () => setTimeout(resolve, 0)));
    report([typeof window.mine, typeof require, document.title, document.querySelector('title')]);`,
  { body: '<div id="x" data-k="v"></div>' });
  // The page keeps its patches and sees nothing of the preload's globals.
  assert.deepStrictEqual(result, ['undefined', 'undefined', 'patched', null]);
  assert.deepStrictEqual(records, [
    ['first line', 'object', true, true, 'object', 'function', 'string'],
    ['loaded', 'ipc', 'ipc', true, 'v', 'undefined'],
  ]);
});

// The preload's published API for the kinds table.
const kindsPreload = `
  const api = {
    echo: (value) => value,
    method(a, b) { return this === api; },
    callWith: (f, value) => [typeof f, f.length, f(value)],
    isOwnMethod: (f) => f === api.method,
    resolve: (value) => Promise.resolve(value),
    reject: (message) => Promise.reject(new TypeError(message)),
    error: () => Object.assign(new RangeError('bad range'), { extra: 1 }),
    throwTypeError: () => { throw new TypeError('typed'); },
    throwString: () => { throw 'plain'; },
    holes: () => [1, , 3],
    cycle: () => { const shared = { n: 1 }; const o = { a: shared, b: shared }; o.self = o; return o; },
    ownProto: () => JSON.parse('{"__proto__": {"x": 1}}'),
    clones: () => [new Date(0), new Map([[1, 2]]), new Uint8Array([1, 2])],
    weakMap: () => new WeakMap(),
    nest: (n) => { let v = 0; for (let i = 0; i < n; ++i) v = [v]; return v; },
    describe: (el) => [el.tagName, el.getAttribute('data-k'), el instanceof HTMLElement,
      el === document.querySelector('#x')],
    body: () => document.body,
    readTwice: (o) => [o.n, o.n],
    engineObjects: (blob, event) => [blob instanceof Blob, blob.size, event instanceof Event, event.type],
    resolveFunction: () => Promise.resolve(function inPreload() { return this === api; }),
  };
  ${publish}(0, 'api', api);`;

test('each kind of value crosses the bridge as what it is in the other world', async () => {
  const failed = (body) => `try { ${body}; return 'passed'; } catch (e) { return [e.constructor === Error, e.message]; }`;
  // [kind, the page's body of a function answering what it saw, expected]
  const rows = [
    ['primitives as they are',
      `return [1.5, 's', true, null, undefined, 10n, Symbol.for('k')].map((v) => api.echo(v) === v)`,
      [true, true, true, true, true, true, true]],
    ["the preload's function: a proxy of length 0 run with its object as this",
      'return [typeof api.method, api.method.length, api.method()]', ['function', 0, true]],
    ["the page's function: a proxy of length 0 for the preload", 'return api.callWith((x) => x * 2, 21)',
      ['function', 0, 42]],
    ['a function sent back arrives as itself, both ways',
      'const own = () => 1; return [api.echo(own) === own, api.isOwnMethod(api.method)]', [true, true]],
    ['a promise settles from its source', `const p = api.resolve('done');
      return [p instanceof Promise, await p, await api.reject('why').catch((e) => [e.constructor === TypeError, e.message])]`,
      [true, 'done', [true, 'why']]],
    ['an error: one of its kind with its message and stack, nothing else',
      `const e = api.error(); return [e.constructor === RangeError, e.message, 'extra' in e, e.stack.split('\\n')[0]]`,
      [true, 'bad range', false, 'RangeError: bad range']],
    ['a thrown error: one of its kind with its message',
      'try { api.throwTypeError(); } catch (e) { return [e.constructor === TypeError, e.message]; }', [true, 'typed']],
    ['a thrown string: the fixed text', failed('api.throwString()'), [true, T.kBridgeThrownValueError]],
    ['an array: a copy, holes undefined',
      'const a = api.holes(); return [Array.isArray(a), a.length, 1 in a, a[1] === undefined, a[2]]', [true, 3, true, true, 3]],
    ['an object: a copy keeping cycles and shared references',
      'const o = api.cycle(); return [o.self === o, o.a === o.b, o.a.n, Object.getPrototypeOf(o) === Object.prototype]',
      [true, true, 1, true]],
    ['an own __proto__ stays an own key',
      `const o = api.ownProto(); return [Object.getPrototypeOf(o) === Object.prototype, Object.keys(o), 'x' in o]`,
      [true, ['__proto__'], false]],
    ['Date, Map, typed array: clones of the page', `const [d, m, t] = api.clones();
      return [d instanceof Date, d.getTime(), m instanceof Map, m.get(1), t instanceof Uint8Array, Array.from(t)]`,
      [true, 0, true, 2, true, [1, 2]]],
    ['a WeakMap: the serialiser refuses it',
      failed('api.weakMap()'), [true, T.kCloneFailedError]],
    ['depth 999 passes',
      'let v = api.nest(999), d = 0; while (Array.isArray(v)) { v = v[0]; ++d; } return [d, v]', [999, 0]],
    ['depth 1000 fails', failed('api.nest(1000)'), [true, T.kBridgeDepthError]],
    ["an accessor of the page's object: read once, as the copy is made",
      'let count = 0; const r = api.readTwice({ get n() { return ++count; } }); return [r, count]', [[1, 1], 1]],
    ['a promise fulfilled with a function: a proxy of it',
      'const f = await api.resolveFunction(); return [typeof f, f.length, f()]', ['function', 0, false]],
    ['a Blob and an event: the same objects through the membrane',
      `const blob = new Blob(['abc']), event = new Event('ping');
      return [...api.engineObjects(blob, event), api.echo(blob) === blob, api.echo(event) === event]`,
      [true, 3, true, 'ping', true, true]],
    ['a DOM node: the same node through the membrane, both ways',
      `const el = document.querySelector('#x'); return [...api.describe(el), api.body() === document.body]`,
      ['DIV', 'v', true, true, true]],
  ];
  const pageScript = `
    const rows = ${JSON.stringify(rows.map(([kind, body]) => [kind, body]))};
    const seen = {};
    for (const [kind, body] of rows) {
      try { seen[kind] = await (new Function('return (async () => {' + body + '})()'))(); }
      catch (e) { seen[kind] = 'row failed: ' + e.message; }
    }
    report(seen);`;
  const { result } = await runIsolated(kindsPreload, pageScript, { body: '<div id="x" data-k="v"></div>' });
  for (const [kind, , expected] of rows) assert.deepStrictEqual(result[kind], expected, kind);
});

test("a page that patches its built-ins changes nothing the preload computes and reaches nothing of the preload's world", async () => {
  const preload = `
    const api = {
      // Reads the element, collects with push, chains promises and calls a
      // function with call: everything a patched page would reach.
      probe(el) {
        const parts = [];
        parts.push(el.getAttribute('data-k'));
        parts.push(Math.max.call(null, 1, 2));
        return Promise.resolve(parts).then((list) => ({ result: list, length: list.length }));
      },
      callBack: (f) => f({ given: 1 }, [2]),
      fn: () => 1,
    };
    ${publish}(0, 'api', api);`;
  const { result } = await runIsolated(preload, `
    const el = document.querySelector('#x');
    const before = await api.probe(el);
    const hits = [];
    const hit = (name) => { hits[hits.length] = name; };
    const { getAttribute } = Element.prototype;
    Element.prototype.getAttribute = function (...a) { hit('getAttribute'); return 'patched'; };
    const { push } = Array.prototype;
    Array.prototype.push = function (...a) { hit('push'); return 0; };
    const { then } = Promise.prototype;
    Promise.prototype.then = function (...a) { hit('then'); return then.apply(this, a); };
    const { call } = Function.prototype;
    Function.prototype.call = function (...a) { hit('call'); return 7; };
    Object.defineProperty(Object.prototype, 'result', { set(v) { hit('result setter'); }, configurable: true });
    const after = await api.probe(el);
    // What the page is given leads only to its own world: no constructor
    // met on the way is the preload's Function, nor does any see Node.js.
    const reach = (f) => f.constructor === Function &&
      f.constructor('return [typeof require, typeof (globalThis.process && process.versions && process.versions.node)]')();
    const given = await new Promise((resolve) => api.callBack(function (object, array) {
      resolve([reach(Object.getPrototypeOf(object).constructor), reach(array.constructor),
        object.constructor === Object, array.constructor === Array]);
    }));
    const reached = [reach(api.fn), reach(api.probe), reach(api.probe(el).constructor)];
    const patched = hits.slice();
    Element.prototype.getAttribute = getAttribute;
    Array.prototype.push = push;
    Promise.prototype.then = then;
    Function.prototype.call = call;
    delete Object.prototype.result;
    report({ before, after: { result: after.result, length: after.length }, patched, given, reached });`,
  { body: '<div id="x" data-k="v"></div>' });
  assert.deepStrictEqual(result.before, { result: ['v', 2], length: 2 });
  assert.deepStrictEqual(result.after, result.before);
  // Only the page's own awaits went through its patched then: nothing of
  // the preload's run did, nor of the copy made for the page.
  assert.ok(result.patched.every((name) => name === 'then'), result.patched.join());
  const nothing = ['undefined', 'undefined'];
  assert.deepStrictEqual(result.given, [nothing, nothing, true, true]);
  assert.deepStrictEqual(result.reached, [nothing, nothing, nothing]);
});
