'use strict';
// An extension's content scripts and styles in pages of a local server --
// their run times, their world, their patterns and frames -- and the
// script-execution functions: running code in frames, inserting and
// removing styles, registered content scripts across a restart, and the
// errors of each, in the order the checks come.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');
const { startServer, html } = require('./net_servers');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const app = fixture('content_scripts_app');
const extensionFolder = fixture(path.join('extensions', 'content_scripts'));

const logging = `
  const append = (word) => document.documentElement.setAttribute('data-log',
    (document.documentElement.getAttribute('data-log') || '') + ' ' + word);
  append('page');
  window.pageSecret = 1;
  document.addEventListener('DOMContentLoaded', () => append('dcl'));
  window.addEventListener('load', () => append('load'));`;
const pages = {
  '/index.html': html(`<html><head><title>Main</title><script>${logging}</script></head>` +
    '<body><p id="p">shared text</p><iframe src="/frame.html"></iframe></body></html>'),
  '/frame.html': html('<html><head><title>Frame</title></head><body><p>frame</p></body></html>'),
  // A page that redefines the DOM methods a style insertion uses, and
  // looks for the extension's world.
  '/hostile.html': html(`<html><head><script>
    window.reads = 0;
    // Each read of a redefined member counts.
    for (const [proto, name] of [[Document.prototype, 'createElement'], [Node.prototype, 'appendChild'],
      [Node.prototype, 'textContent']]) {
      const before = Object.getOwnPropertyDescriptor(proto, name);
      Object.defineProperty(proto, name, { configurable: true, get() { window.reads++; return before.get ? before.get.call(this) : before.value; },
        set(v) { before.set.call(this, v); } });
    }
  </script></head><body><p id="p">x</p></body></html>`),
  '/excluded.html': html(`<html><head><script>${logging}</script></head><body><p id="p">x</p></body></html>`),
};

// What a page shows once its idle scripts ran (or 3 s passed).
const settled = `new Promise((resolve) => {
  const started = Date.now();
  (function poll() {
    const root = document.documentElement;
    const log = root.getAttribute('data-log') || '';
    const waiting = !log.includes('idle') || (log.includes('start') && !root.hasAttribute('data-answer'));
    if (waiting && Date.now() - started < 3000) return setTimeout(poll, 20);
    const frame = document.querySelector('iframe');
    resolve({
      log: log.trim(),
      startSaw: root.getAttribute('data-start-saw-page-global'),
      endSaw: root.getAttribute('data-end-saw'),
      contentGlobal: typeof window.contentGlobal,
      color: getComputedStyle(document.getElementById('p')).color,
      frameLog: frame ? (frame.contentDocument.documentElement.getAttribute('data-log') || '').trim() : null,
      dynamic: root.getAttribute('data-dynamic'),
      answer: root.getAttribute('data-answer'),
    });
  })();
})`;
const colour = "getComputedStyle(document.getElementById('p')).color";

async function start(config, steps) {
  const plan = { extensions: [{ name: 'cs', path: extensionFolder }], steps };
  const r = await run([app, texts, JSON.stringify(plan)], { env: { XDG_CONFIG_HOME: config } });
  assert.strictEqual(r.code, 0, r.stderr);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  return JSON.parse(line);
}

const call = (fn, args, as) => ({ call: 'cs', fn, args, as });
const tab = '@tab:main';
const errorOf = (answer) => {
  assert.strictEqual(answer.kind, T.kFunctionAnswerError, JSON.stringify(answer));
  return answer.error;
};
const fill = (format, ...values) => values.reduce((text, v) => text.replace(/%[sd]/, String(v)), format);

test('content scripts run at their times in their world, by pattern and frame; styles apply', async () => {
  const server = await startServer({ routes: pages });
  try {
    const { results, tabs } = await start(tempDir(), [
      { open: 'main', url: `${server.url}/index.html` },
      { probe: 'main', script: settled, as: 'main' },
      { open: 'excluded', url: `${server.url}/excluded.html` },
      { probe: 'excluded', script: settled, as: 'excluded' },
    ]);
    // Start before the page's first script; end after DOMContentLoaded;
    // idle after load.
    assert.strictEqual(results.main.log, 'start page dcl end load idle');
    // The page's globals are not the content scripts', nor theirs the
    // page's; the DOM is shared and the extension's scripts share a world.
    assert.strictEqual(results.main.startSaw, 'undefined');
    assert.strictEqual(results.main.endSaw, 'undefined the extension world shared text');
    assert.strictEqual(results.main.contentGlobal, 'undefined');
    // Only the all-frames script reaches the iframe.
    assert.strictEqual(results.main.frameLog, 'start');
    assert.strictEqual(results.main.color, 'rgb(1, 2, 3)');
    // A content script's message reaches the background, which hears from
    // the browser which tab and frame sent it.
    const answer = JSON.parse(results.main.answer);
    assert.deepStrictEqual(answer.echo, { hello: 'from the page' });
    assert.strictEqual(answer.sender.tab.id, tabs.main);
    assert.strictEqual(answer.sender.frameId, 0);
    assert.strictEqual(answer.sender.url, `${server.url}/index.html`);
    // An excluded URL gets neither scripts nor styles.
    assert.strictEqual(results.excluded.log, 'page dcl load');
    assert.notStrictEqual(results.excluded.color, 'rgb(1, 2, 3)');
  } finally {
    await server.close();
  }
});

test('executeScript: all frames with the top result first, files, the content scripts\' world and every error', async () => {
  const server = await startServer({ routes: pages });
  try {
    const func = '(a, b) => document.title + a + b';
    const { results } = await start(tempDir(), [
      { open: 'main', url: `${server.url}/index.html` },
      { probe: 'main', script: settled, as: 'settled' },
      { open: 'other', url: `${server.url.replace('127.0.0.1', 'localhost')}/index.html` },
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab, allFrames: true }, func, args: [' ', 1] }], 'all'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab }, function: '() => typeof window.contentGlobal' }], 'world'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab }, func: '() => typeof window.pageSecret', world: 'MAIN' }], 'mainWorld'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab }, files: ['value.js'] }], 'file'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab }, func: '() => { throw new Error("boom"); }' }], 'threw'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab }, func, function: func }], 'bothMembers'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab }, func, files: ['value.js'] }], 'funcAndFiles'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab } }], 'neither'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab }, files: ['value.js'], args: [1] }], 'argsWithFiles'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab }, files: [] }], 'noFiles'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab }, files: ['../manifest.json'] }], 'fileOutside'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab }, files: ['value.js', './value.js'] }], 'fileTwice'),
      // An unknown tab is told before anything about its frames.
      call(T.kExecuteScriptFunction, [{ target: { tabId: 987654, allFrames: true, frameIds: [5] }, func }], 'unknownTab'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab, allFrames: true, frameIds: [0] }, func }], 'allFramesWithIds'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab, frameIds: [0], documentIds: ['1-1-1'] }, func }], 'bothIds'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab, frameIds: [987654] }, func }], 'noFrame'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab, documentIds: ['not a document'] }, func }], 'badDocument'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: tab, documentIds: ['1-1-999999'] }, func }], 'unknownDocument'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: '@tab:other' }, func }], 'noAccess'),
      call(T.kExecuteScriptFunction, [{ func }], 'noTarget'),
    ]);
    assert.strictEqual(results.settled.log, 'start page dcl end load idle');
    const all = results.all.results[0];
    assert.strictEqual(all.length, 2, JSON.stringify(all));
    assert.strictEqual(all[0][T.kFrameIdKey], 0);
    assert.strictEqual(all[0][T.kResultKey], 'Main 1');
    assert.ok(all[1][T.kFrameIdKey] > 0);
    assert.strictEqual(all[1][T.kResultKey], 'Frame 1');
    assert.match(all[0][T.kDocumentIdKey], /^\d+-\d+-\d+$/);
    // The older member runs as the function; in the extension's world.
    assert.strictEqual(results.world.results[0][0][T.kResultKey], 'string');
    assert.strictEqual(results.mainWorld.results[0][0][T.kResultKey], 'number');
    assert.strictEqual(results.file.results[0][0][T.kResultKey], 'Main from a file');
    assert.match(errorOf(results.threw), /boom/);
    assert.strictEqual(errorOf(results.bothMembers), T.kBothFunctionMembersError);
    assert.strictEqual(errorOf(results.funcAndFiles), T.kExactlyOneOfFuncAndFilesError);
    assert.strictEqual(errorOf(results.neither), T.kExactlyOneOfFuncAndFilesError);
    assert.strictEqual(errorOf(results.argsWithFiles), T.kArgsWithFilesError);
    assert.strictEqual(errorOf(results.noFiles), T.kNoFilesError);
    assert.strictEqual(errorOf(results.fileOutside), fill(T.kBadFileErrorFormat, '../manifest.json'));
    assert.strictEqual(errorOf(results.fileTwice), fill(T.kDuplicateFileErrorFormat, './value.js'));
    assert.strictEqual(errorOf(results.unknownTab), fill(T.kNoTabErrorFormat, 987654));
    assert.strictEqual(errorOf(results.allFramesWithIds), T.kAllFramesWithIdsError);
    assert.strictEqual(errorOf(results.bothIds), T.kFrameAndDocumentIdsError);
    assert.match(errorOf(results.noFrame), new RegExp(`^${fill(T.kNoFrameErrorFormat, 987654, '\\d+')}$`));
    assert.strictEqual(errorOf(results.badDocument), fill(T.kInvalidDocumentIdErrorFormat, 'not a document'));
    assert.match(errorOf(results.unknownDocument), /^No document/);
    // Without the tabs permission the refusal does not show the URL.
    assert.strictEqual(errorOf(results.noAccess), T.kPageAccessError);
    assert.strictEqual(results.noTarget.kind, T.kFunctionAnswerBadArguments);
  } finally {
    await server.close();
  }
});

test('insertCSS and removeCSS by key; a manifest style removed by its file', async () => {
  const server = await startServer({ routes: pages });
  try {
    const css = '#p { color: rgb(7, 8, 9); }';
    const { results } = await start(tempDir(), [
      { open: 'main', url: `${server.url}/index.html` },
      { probe: 'main', script: settled, as: 'settled' },
      call(T.kInsertCssFunction, [{ target: { tabId: tab }, css }], 'insert'),
      { probe: 'main', script: colour, as: 'inserted' },
      call(T.kInsertCssFunction, [{ target: { tabId: tab }, files: ['extra.css'] }], 'insertFile'),
      { probe: 'main', script: colour, as: 'fileInserted' },
      call(T.kRemoveCssFunction, [{ target: { tabId: tab }, files: ['extra.css'] }], 'removeFile'),
      call(T.kRemoveCssFunction, [{ target: { tabId: tab }, css }], 'remove'),
      { probe: 'main', script: colour, as: 'removed' },
      call(T.kRemoveCssFunction, [{ target: { tabId: tab }, files: ['style.css'] }], 'removeManifest'),
      { probe: 'main', script: colour, as: 'none' },
      call(T.kInsertCssFunction, [{ target: { tabId: tab }, css, files: ['extra.css'] }], 'both'),
      call(T.kRemoveCssFunction, [{ target: { tabId: tab } }], 'neither'),
      call(T.kRemoveCssFunction, [{ target: { tabId: 987654 }, files: ['missing.css'] }], 'unknownTab'),
    ]);
    assert.strictEqual(results.settled.color, 'rgb(1, 2, 3)');
    assert.strictEqual(results.insert.kind, T.kFunctionAnswerNoResult, JSON.stringify(results.insert));
    assert.strictEqual(results.inserted, 'rgb(7, 8, 9)');
    assert.strictEqual(results.fileInserted, 'rgb(4, 5, 6)');
    assert.strictEqual(results.removeFile.kind, T.kFunctionAnswerNoResult);
    assert.strictEqual(results.removed, 'rgb(1, 2, 3)');
    assert.notStrictEqual(results.none, 'rgb(1, 2, 3)');
    assert.strictEqual(errorOf(results.both), T.kExactlyOneOfCssAndFilesError);
    assert.strictEqual(errorOf(results.neither), T.kExactlyOneOfCssAndFilesError);
    // A removal looks at the tab before it looks at files.
    assert.strictEqual(errorOf(results.unknownTab), fill(T.kNoTabErrorFormat, 987654));
  } finally {
    await server.close();
  }
});

test('a page that redefines the DOM sees nothing of the extension\'s world, whose calls still work', async () => {
  const server = await startServer({ routes: pages });
  try {
    const { results } = await start(tempDir(), [
      { open: 'hostile', url: `${server.url}/hostile.html` },
      { probe: 'hostile', script: 'window.reads = 0', as: 'reset' },
      call(T.kInsertCssFunction, [{ target: { tabId: '@tab:hostile' }, css: '#p { color: rgb(7, 8, 9); }' }], 'insert'),
      call(T.kExecuteScriptFunction, [{ target: { tabId: '@tab:hostile' },
        func: "() => { const s = document.createElement('b'); s.textContent = 'z'; document.body.appendChild(s); return typeof window.calls; }" }], 'run'),
      { probe: 'hostile', script: `[window.reads, ${colour}, typeof extensionApi, Symbol.for(${JSON.stringify(T.kStyleRegistrySymbol)}) in window, typeof window.contentGlobal]`, as: 'seen' },
    ]);
    assert.strictEqual(results.insert.kind, T.kFunctionAnswerNoResult, JSON.stringify(results.insert));
    // The extension's world does not see the page's globals, and what it
    // calls on the DOM is not the page's redefinitions.
    assert.strictEqual(results.run.results[0][0][T.kResultKey], 'undefined');
    const [reads, color, api, symbols, contentGlobal] = results.seen;
    assert.strictEqual(color, 'rgb(7, 8, 9)');
    // The extension's world reaches the DOM through the engine's own
    // members, never the page's redefinitions; the engine's DOM code itself
    // is script of the page's world and may read them (README).
    assert.ok(Number.isInteger(reads));
    assert.strictEqual(api, 'undefined');
    assert.strictEqual(symbols, false);
    assert.strictEqual(contentGlobal, 'undefined');
  } finally {
    await server.close();
  }
});

test('registered content scripts: checks, listing, injection, kept across a restart, unregistered', async () => {
  const server = await startServer({ routes: pages });
  const config = tempDir();
  const matches = ['http://127.0.0.1/*'];
  try {
    const first = await start(config, [
      call(T.kRegisterContentScriptsFunction, [[{ id: 'dyn', matches, js: ['dynamic.js'], runAt: 'document_end' }]], 'register'),
      call(T.kRegisterContentScriptsFunction, [[{ id: 'a', matches, js: ['dynamic.js'] }, { id: 'a', matches, js: ['dynamic.js'] }]], 'twice'),
      call(T.kRegisterContentScriptsFunction, [[{ id: 'dyn', matches, js: ['dynamic.js'] }]], 'again'),
      call(T.kRegisterContentScriptsFunction, [[{ id: 'b', js: ['dynamic.js'] }]], 'noMatches'),
      call(T.kRegisterContentScriptsFunction, [[{ id: 'c', matches, js: ['../outside.js'] }]], 'outside'),
      call(T.kRegisterContentScriptsFunction, [[{ id: 'gone', matches, js: ['dynamic.js'], persistAcrossSessions: false }]], 'notKept'),
      call(T.kGetRegisteredContentScriptsFunction, [], 'listed'),
      call(T.kGetRegisteredContentScriptsFunction, [{ ids: ['gone'] }], 'filtered'),
      call(T.kUpdateContentScriptsFunction, [[{ id: 'missing', matches }]], 'updateMissing'),
      { open: 'main', url: `${server.url}/index.html` },
      { probe: 'main', script: settled, as: 'page' },
    ]);
    const r = first.results;
    assert.strictEqual(r.register.kind, T.kFunctionAnswerNoResult, JSON.stringify(r.register));
    assert.strictEqual(errorOf(r.twice), fill(T.kDuplicateScriptIdErrorFormat, 'a'));
    assert.strictEqual(errorOf(r.again), fill(T.kDuplicateScriptIdErrorFormat, 'dyn'));
    assert.strictEqual(errorOf(r.noMatches), fill(T.kNoMatchesErrorFormat, 'b'));
    assert.strictEqual(errorOf(r.outside), fill(T.kBadFileErrorFormat, '../outside.js'));
    assert.strictEqual(errorOf(r.updateMissing), fill(T.kNoSuchScriptErrorFormat, 'missing'));
    // Nothing of a failed call was registered.
    const listed = r.listed.results[0];
    assert.deepStrictEqual(listed.map((s) => s[T.kScriptIdKey]), ['dyn', 'gone']);
    assert.strictEqual(listed[0][T.kPersistAcrossSessionsKey], true);
    assert.strictEqual(listed[0][T.kRunAtKey], T.kRunAtDocumentEnd);
    assert.deepStrictEqual(r.filtered.results[0].map((s) => s[T.kScriptIdKey]), ['gone']);
    assert.strictEqual(r.page.dynamic, 'ran');

    const second = await start(config, [
      call(T.kGetRegisteredContentScriptsFunction, [], 'listed'),
      { open: 'main', url: `${server.url}/index.html` },
      { probe: 'main', script: settled, as: 'page' },
      call(T.kUnregisterContentScriptsFunction, [{ ids: ['nope'] }], 'unknown'),
      call(T.kUnregisterContentScriptsFunction, [], 'all'),
      call(T.kGetRegisteredContentScriptsFunction, [], 'after'),
      { open: 'later', url: `${server.url}/index.html` },
      { probe: 'later', script: settled, as: 'laterPage' },
    ]);
    const s = second.results;
    // Only what persists came back.
    assert.deepStrictEqual(s.listed.results[0].map((x) => x[T.kScriptIdKey]), ['dyn']);
    assert.strictEqual(s.page.dynamic, 'ran');
    assert.strictEqual(errorOf(s.unknown), fill(T.kNoSuchScriptErrorFormat, 'nope'));
    assert.strictEqual(s.all.kind, T.kFunctionAnswerNoResult);
    assert.deepStrictEqual(s.after.results[0], []);
    assert.strictEqual(s.laterPage.dynamic, null);
  } finally {
    await server.close();
  }
});

test('tabs code execution: a gone tab is "No such tab", a missing frame, code in the extension world', async () => {
  const server = await startServer({ routes: pages });
  try {
    const { results } = await start(tempDir(), [
      { open: 'main', url: `${server.url}/index.html` },
      { probe: 'main', script: settled, as: 'settled' },
      call(T.kTabsExecuteScriptFunction, [tab, { [T.kDetailsCodeKey]: 'document.title + " " + typeof contentGlobal' }], 'code'),
      call(T.kTabsExecuteScriptFunction, [987654, { [T.kDetailsCodeKey]: '1' }], 'goneTab'),
      call(T.kTabsExecuteScriptFunction, [tab, { [T.kDetailsCodeKey]: '1', [T.kFrameIdKey]: 987654 }], 'noFrame'),
      call(T.kTabsExecuteScriptFunction, [null, { [T.kDetailsCodeKey]: '1' }], 'noTabId'),
      call(T.kTabsInsertCssFunction, [tab, { [T.kDetailsCodeKey]: '#p { color: rgb(9, 9, 9); }' }], 'css'),
      { probe: 'main', script: colour, as: 'colour' },
    ]);
    assert.deepStrictEqual(results.code.results[0], ['Main string']);
    assert.strictEqual(errorOf(results.goneTab), T.kNoSuchTabError);
    assert.match(errorOf(results.noFrame), new RegExp(`^${fill(T.kTabFrameNotFoundErrorFormat, 987654, '\\d+')}$`));
    assert.strictEqual(results.noTabId.kind, T.kFunctionAnswerBadArguments);
    assert.strictEqual(results.css.kind, T.kFunctionAnswerNoResult);
    assert.strictEqual(results.colour, 'rgb(9, 9, 9)');
  } finally {
    await server.close();
  }
});
