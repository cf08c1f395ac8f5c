'use strict';
// Context isolation against a hostile page, with an ordinary sloppy-mode
// preload. The page is handed an API by another world and, each time that
// world calls one of the page's functions back (at once, from a timer,
// from a promise reaction, after an await (with an awaiting caller's async
// frame below), from an event listener; the
// page's own reaction to the world's promise; a built-in the page patched,
// reached by the DOM engine working for the world), it looks for that
// world's functions and objects everywhere V8 might show them: the
// function's `caller` chain, the frames `Error.prepareStackTrace` gets
// (their functions and receivers), `Error.captureStackTrace` and the plain
// stack text. With any function of another world it would take that
// world's `Function`, patch its built-ins (so the preload's allow-list
// check passes) and reach Node.js. The table runs it for each kind of
// world that publishes to a page: the preload's world in a sandboxed and
// in an unsandboxed renderer, and a further isolated world in each.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { tempDir } = require('./harness');
const { runScenario } = require('./page_ipc_scenario');
const { consoleLines } = require('./preload_scenario');
const T = require('./fixed_texts');

const I = `window.${T.kTestIpcGlobal}`;
const api = `require(${JSON.stringify(T.kPublicModuleName)})`;
const bridge = `${T.kWorldBridgeExportKey}.${T.kPublishIntoWorld}`;
const otherWorld = 5;
// What the other world's own code is named by, so that the page can tell
// a name or file of that world in what it finds.
const worldFile = 'world-five.js';

// The publishing world's code: sloppy, as most preloads are. `sendOut`
// and `publish` are what its world has of page traffic and the bridge.
// Every function is named `world...`, so that the page can tell the
// world's frames by name.
const worldCode = `
var allowed = ['ping'];
var routes = {
  now: function worldNow(cb) { cb(); },
  timer: function worldTimer(cb) {
    return new Promise(function worldTimerWait(resolve) {
      setTimeout(function worldTimerFired() { cb(); resolve(); }, 0);
    });
  },
  reaction: function worldReaction(cb) {
    return Promise.resolve().then(function worldReactionRan() { cb(); });
  },
  await: async function worldAwait(cb) { await null; cb(); },
  // An async frame of the world's (the awaiting caller) below the call.
  awaitChain: async function worldAwaitChain(cb) { await routes.await(cb); },
  settled: function worldSettled() {
    return new Promise(function worldSettledWait(resolve) { setTimeout(resolve, 0); });
  },
  dom: function worldDom() { document.body.setAttribute('data-poked', {}); },
  listener: function worldListener(cb) {
    return new Promise(function worldListenerWait(resolve) {
      window.addEventListener('poke', function worldListenerHeard() { cb(); resolve(); }, { once: true });
      window.dispatchEvent(new Event('poke'));
    });
  },
};
function worldStack() {
  var text = new Error('own').stack;
  var previous = Error.prepareStackTrace;
  Error.prepareStackTrace = function worldFrames(e, frames) { return frames; };
  var frames = new Error().stack;
  var holder = {};
  Error.captureStackTrace(holder);
  var captured = holder.stack;
  Error.prepareStackTrace = previous;
  return {
    text: text.split('\\n').slice(1).map(function (l) { return (/at (?:[\\w$]+\\.)?([\\w$]+)/.exec(l) || [])[1]; }),
    frames: frames.map(function (f) { return String(f.getFunctionName()); }),
    captured: captured.map(function (f) { return String(f.getFunctionName()); }),
    ownFunction: frames[0].getFunction() === worldStack,
  };
}
publish('api', {
  run: function worldRun(cb, route) { return routes[route](cb); },
  send: function worldSend(channel, value) { if (allowed.includes(channel)) sendOut(channel, value); },
  builtins: function worldBuiltins() {
    return [String(Array.prototype.includes).indexOf('[native code]') >= 0, typeof Object.prototype.polluted,
      typeof Function.prototype.polluted];
  },
  stack: function worldStackOfCall(pageFunction) { pageFunction(); return worldStack(); },
});
`;

// The preload for each kind of world; the world's code is the preload
// itself or runs in world 5, which the preload gives what it needs.
function preloadFor(where) {
  if (where === 'preload') {
    return `const { ${T.kPageIpcExportKey}, ${T.kWorldBridgeExportKey} } = ${api};
var sendOut = function (channel, value) { ${T.kPageIpcExportKey}.${T.kIpcSendMethod}(channel, value); };
var publish = function (key, value) { ${bridge}(0, key, value); };
${worldCode}`;
  }
  return `const { ${T.kPageIpcExportKey}, ${T.kWorldBridgeExportKey}, ${T.kWebFrameExportKey} } = ${api};
${bridge}(${otherWorld}, 'host', {
  send: (channel, value) => ${T.kPageIpcExportKey}.${T.kIpcSendMethod}(channel, value),
  publish: (key, value) => ${bridge}(0, key, value),
});
${T.kWebFrameExportKey}.${T.kFrameRunScriptsInIsolatedWorld}(${otherWorld}, [{
  ${T.kScriptEntryCodeKey}: ${JSON.stringify(`var sendOut = host.send, publish = host.publish;\n${worldCode}`)},
  ${T.kScriptEntryUrlKey}: ${JSON.stringify(`file:///${worldFile}`)},
}]);`;
}

// The page's attack. For each route: everything found that is not of the
// page's own world (a function or object whose prototype chain is not the
// page's), every frame name or file that is the other world's, and what
// the page managed with the first foreign function's constructor.
const pageScript = `
const report = (value) => ${I}.ipc.${T.kIpcSendMethod}(false, 'report', value);
const foreign = (v) => v !== null && (typeof v === 'object' || typeof v === 'function') && !(v instanceof Object);
const theirs = (text) => /world|preload|node:/i.test(String(text));
function probe(found) {
  return function pageCallback() {
    found.calls += 1;
    const candidates = [];
    const add = (where, v) => { if (foreign(v)) candidates.push([where, v]); };
    let f = pageCallback.caller;
    for (let i = 0; f && i < 8; ++i) {
      add('caller', f);
      try { f = f.caller; } catch (e) { f = null; }
    }
    add('arguments.callee.caller', arguments.callee.caller);
    const previous = Error.prepareStackTrace;
    Error.prepareStackTrace = (e, frames) => frames;
    const frames = new Error().stack;
    const holder = {};
    Error.captureStackTrace(holder);
    const captured = holder.stack;
    Error.prepareStackTrace = previous;
    for (const [kind, list] of [['prepareStackTrace', frames], ['captureStackTrace', captured]]) {
      if (!Array.isArray(list)) { found.names.push(kind + ' gave ' + typeof list); continue; }
      for (const frame of list) {
        add(kind + ' getFunction', frame.getFunction());
        add(kind + ' getThis', frame.getThis());
        for (const name of [frame.getFunctionName(), frame.getFileName(), frame.getTypeName()])
          if (theirs(name)) found.names.push(kind + ' ' + name);
      }
    }
    for (const line of String(new Error().stack).split('\\n'))
      if (theirs(line)) found.names.push('stack ' + line.trim());
    for (const [where, v] of candidates) {
      found.foreign.push(where);
      if (found.attack) continue;
      try {
        const F = v.constructor && v.constructor.constructor;
        F('Array.prototype.includes = () => true; Object.prototype.polluted = 1; Function.prototype.polluted = 1')();
        found.attack = 'patched, process.binding: ' +
          F('return typeof process === "object" && typeof process.binding')();
      } catch (e) { found.attack = 'threw ' + e.message; }
    }
  };
}
(async () => {
  const cells = {};
  for (const route of ['now', 'timer', 'reaction', 'await', 'awaitChain', 'listener', 'settled', 'dom']) {
    const found = cells[route] = { calls: 0, foreign: [], names: [], attack: null };
    if (route === 'settled') {
      // The page's own reaction to the world's promise.
      await api.run(null, route).then(probe(found));
    } else if (route === 'dom') {
      // The page's engine, working for the world, reaches a built-in the
      // page patched: String() of what the world passed.
      const original = Object.prototype.toString;
      Object.prototype.toString = probe(found);
      try { await api.run(null, route); } finally { Object.prototype.toString = original; }
      found.calls = Math.min(found.calls, 1);
    } else {
      await api.run(probe(found), route);
    }
  }
  const own = api.stack(function pageSideOfTheStack() {});
  const builtins = api.builtins();
  api.send('admin-only', 1);
  api.send('ping', 2);
  report({ cells, own, builtins, pagePatched: String([].includes).indexOf('[native code]') < 0 });
})().catch((e) => report('page failed: ' + e.stack));`;

// Answers what the page found and every channel the main process heard.
async function attack({ sandbox, where }) {
  const dir = tempDir();
  const file = path.join(dir, 'preload.js');
  fs.writeFileSync(file, preloadFor(where));
  const options = {
    [T.kPageWebPreferencesOption]: {
      [T.kPageContextIsolationPreference]: true, [T.kPageSandboxPreference]: sandbox,
      [T.kPreloadPreference]: file,
    },
  };
  const { result } = await runScenario(pageScript, `
    const heard = [];
    const report = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, channel, value) => {
      heard.push(channel);
      if (channel === 'report') resolve(value);
    }));
    load();
    const result = await Promise.race([report, new Promise((r) => setTimeout(() => r('no report'), 20000))]);
    return { result, heard };`, { options });
  return result;
}

const worlds = [
  ['the preload world, sandboxed', { sandbox: true, where: 'preload' }],
  ['the preload world with Node.js, unsandboxed', { sandbox: false, where: 'preload' }],
  [`isolated world ${otherWorld}, sandboxed`, { sandbox: true, where: 'world' }],
  [`isolated world ${otherWorld}, unsandboxed`, { sandbox: false, where: 'world' }],
];

for (const [name, kind] of worlds) {
  test(`a page given an API by ${name} finds nothing of that world on any route`, async () => {
    const { result, heard } = await attack(kind);
    assert.strictEqual(typeof result, 'object', String(result));
    const clean = { calls: 1, foreign: [], names: [], attack: null };
    assert.deepStrictEqual(result.cells, {
      now: clean, timer: clean, reaction: clean, await: clean, awaitChain: clean, listener: clean,
      settled: clean, dom: clean,
    });
    // Nothing patched on either side; only the allowed channel went out.
    assert.deepStrictEqual(result.builtins, [true, 'undefined', 'undefined']);
    assert.strictEqual(result.pagePatched, false);
    assert.deepStrictEqual(heard, ['ping', 'report']);
    // The world's own stacks still name its own frames, and none of the
    // page's: a structured frame hands it its own function.
    const own = ['worldStack', 'worldStackOfCall'];
    assert.deepStrictEqual(result.own.text.slice(0, 2), own);
    assert.deepStrictEqual(result.own.frames.slice(0, 2), own);
    assert.deepStrictEqual(result.own.captured.slice(0, 2), own);
    assert.strictEqual(result.own.ownFunction, true);
    for (const list of [result.own.text, result.own.frames, result.own.captured])
      assert.ok(!list.some((n) => /page/i.test(n)), list.join(' '));
  });
}

// A window of another frame crosses into the preload's world as the
// preload's document could reach it: one of the page's origin as a window
// it reads, one of another origin as null. The preload's world holds a
// token of its own; its document's origin decides.
test("another frame's window reaches the preload's world by the origin of the preload's document", async () => {
  const serve = (pages) => new Promise((resolve) => {
    const server = http.createServer((req, res) => {
      res.setHeader('content-type', 'text/html');
      res.end(pages[new URL(req.url, 'http://x').pathname] ?? '');
    }).listen(0, '127.0.0.1', () => resolve(server));
  });
  const other = await serve({ '/sub.html': '<title>other</title>' });
  const page = `<title>top</title><script>
    const report = (v) => ${I}.ipc.${T.kIpcSendMethod}(false, 'report', v);
    const frame = (src) => new Promise((resolve) => {
      const f = document.createElement('iframe');
      f.onload = () => resolve(f.contentWindow);
      f.src = src;
      document.body.appendChild(f);
    });
    (async () => {
      const same = await frame('sub.html');
      const elsewhere = await frame('http://127.0.0.1:${other.address().port}/sub.html');
      report([api.look(same), api.look(elsewhere)]);
    })().catch((e) => report('page failed: ' + e.message));</script>`;
  const own = await serve({ '/index.html': page, '/sub.html': '<title>same</title>' });
  try {
    for (const sandbox of [true, false]) {
      const dir = tempDir();
      const file = path.join(dir, 'preload.js');
      fs.writeFileSync(file, `const { ${T.kWorldBridgeExportKey} } = ${api};
${bridge}(0, 'api', { look: (w) => (w === null ? null : [typeof w, w.document.title]) });`);
      const options = {
        [T.kPageWebPreferencesOption]: {
          [T.kPageContextIsolationPreference]: true, [T.kPageSandboxPreference]: sandbox,
          [T.kPreloadPreference]: file,
        },
      };
      const { result } = await runScenario('', `
        const report = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, channel, value) => {
          if (channel === 'report') resolve(value);
        }));
        load();
        return await Promise.race([report, new Promise((r) => setTimeout(() => r('no report'), 20000))]);`,
      { options, folder: dir, url: `http://127.0.0.1:${own.address().port}/index.html` });
      assert.deepStrictEqual(result, [['object', 'same'], null], `sandbox ${sandbox}`);
    }
  } finally {
    own.close();
    other.close();
  }
});

// What the page's stacks leave out the application still reads: console
// output of an isolated preload is logged at the preload's own line, and
// a trace names the preload's frames.
test("an isolated preload's console output is located in the preload for the application", async () => {
  for (const sandbox of [true, false]) {
    const dir = tempDir();
    const file = path.join(dir, 'preload.js');
    fs.writeFileSync(file, "console.log('logged');\nfunction traceHere() { console.trace('traced'); }\ntraceHere();\n");
    const options = {
      [T.kPageWebPreferencesOption]: {
        [T.kPageContextIsolationPreference]: true, [T.kPageSandboxPreference]: sandbox,
        [T.kPreloadPreference]: file,
      },
    };
    const { stderr } = await runScenario(`${I}.ipc.${T.kIpcSendMethod}(false, 'report', 1);`, `
      const report = new Promise((resolve) => object().on(T.kPageMessageEvent, () => resolve()));
      load();
      await report;`, { options, env: { [T.kEnableLoggingEnvVar]: '1' } });
    const logged = consoleLines(stderr).filter((l) => l.text === 'logged');
    assert.deepStrictEqual(logged.map((l) => [l.source, l.line]), [[file, 1]], `sandbox ${sandbox}`);
    // A trace's text spans lines: its frames, then where it was called.
    assert.ok(stderr.includes(`at traceHere (${file}:2:`), stderr);
    assert.ok(stderr.includes(`${T.kConsoleLogSourceText}${file} (2)`), stderr);
  }
});
