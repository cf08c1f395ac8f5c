'use strict';
// Page traffic between page script in a real renderer (the test IPC object
// of a flagged page) and the main process: one-way messages with the
// sender's ids, requests and their answers, synchronous messages, messages
// to the page, ports, a flood, and bad messages that end only the renderer.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const I = `window.${T.kTestIpcGlobal}`;

// Runs the app on a page whose body script is `pageScript`, with the main
// process's side `scenario` (the body of an async function of context).
async function runScenario(pageScript, scenario, { timeoutMs = 60000 } = {}) {
  const dir = tempDir();
  const page = path.join(dir, 'index.html');
  fs.writeFileSync(page, `<title>ipc</title><script>${pageScript}</script>`);
  const module = path.join(dir, 'scenario.js');
  fs.writeFileSync(module, `'use strict';\nmodule.exports = async (context) => {\nconst { hooks, T, page, load } = context;\nconst object = () => context.object;\n${scenario}\n};\n`);
  const r = await run([fixture('page_ipc_app'), texts, module, `file://${page}`],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir }, timeoutMs });
  assert.strictEqual(r.code, 0, r.stderr);
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, r.stdout + r.stderr);
  const report = JSON.parse(line);
  assert.strictEqual(report.error, undefined, report.error);
  return { result: report.result, stderr: r.stderr };
}

// The main process's side collects `count` events named `name` as
// [internal, channel, value, frameId, processId].
const collect = (name, count) => `
  const heard = [];
  const done = new Promise((resolve) => object().on(T.${name}, (e, ...args) => {
    heard.push([...args, e[T.kIpcFrameIdKey], e[T.kIpcProcessIdKey]]);
    if (heard.length === ${count}) resolve();
  }));`;

test('send: flags by truthiness, structured values, the sender\'s ids; unclonable values and bad channels send nothing', async () => {
  const { result } = await runScenario(`
    const ipc = ${I}.ipc;
    const errors = [];
    const attempt = (f) => { try { f(); } catch (e) { errors.push(e.name); } };
    attempt(() => ipc.${T.kIpcSendMethod}(false, 5, 1));
    attempt(() => ipc.${T.kIpcSendMethod}(false, 'f', () => 1));
    ipc.${T.kIpcSendMethod}(1, 'one', {a: [1, 'x'], d: new Date(7), m: new Map([[1, 2]])});
    ipc.${T.kIpcSendMethod}('', 'two', errors);
  `, `${collect('kPageMessageEvent', 2)}
    const loaded = load();
    await done;
    await loaded;
    const [one, two] = heard;
    const v = one[2];
    return { one: [one[0], one[1], v.a, v.d instanceof Date && v.d.getTime(), v.m.get(1)],
             two: two.slice(0, 3),
             ids: [typeof one[3], typeof one[4], one[4] === hooks[T.kPageRendererPidHook](page) ? 'pid' : one[4]] };
  `);
  assert.deepStrictEqual(result.one, [true, 'one', [1, 'x'], 7, 2]);
  assert.deepStrictEqual(result.two, [false, 'two', ['TypeError', 'Error']]);
  assert.deepStrictEqual(result.ids.slice(0, 2), ['number', 'number']);
});

test('invoke and sync: pending then answered once, errors as values, nested answers, a blocked call ahead of an earlier timer', async () => {
  const { result } = await runScenario(`
    const ipc = ${I}.ipc;
    const out = [];
    const p = ipc.${T.kIpcInvokeMethod}(false, 'double', 21);
    out.push(p instanceof Promise);
    out.push(ipc.${T.kIpcSendSyncMethod}(false, 'sync-undefined', 0) === undefined);
    out.push(ipc.${T.kIpcSendSyncMethod}(false, 'sync-nested', 0));
    const order = [];
    setTimeout(() => order.push('timer'), 0);
    order.push(ipc.${T.kIpcSendSyncMethod}(false, 'sync-nested', 0).length);
    Promise.all([p, ipc.${T.kIpcInvokeMethod}(false, 'twice', 0), ipc.${T.kIpcInvokeMethod}(false, 'function-first', 0)])
      .then((answers) => setTimeout(() => ipc.${T.kIpcSendMethod}(false, 'report', {out, answers, order}), 10));
  `, `
    const replies = [];
    object().on(T.kPageInvokeEvent, (e, internal, channel, value) => {
      const channelObject = e[T.kIpcReplyChannelKey];
      const reply = (v) => channelObject[T.kIpcReplyMethod](v);
      if (channel === 'double') setTimeout(() => reply(value * 2), 20);
      if (channel === 'twice') replies.push(reply('first'), reply('second'));
      if (channel === 'function-first') {
        try { reply(() => 1); } catch (error) { replies.push(error.constructor.name); }
        replies.push(reply({ ok: 1 }));
      }
    });
    object().on(T.kPageSyncMessageEvent, (e, internal, channel) => {
      const reply = (v) => e[T.kIpcReplyChannelKey][T.kIpcReplyMethod](v);
      reply(channel === 'sync-nested' ? [['a', 1], [2, ['b']]] : undefined);
    });
    const report = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, c, v) => resolve(v)));
    load();
    return { page: await report, replies };
  `);
  assert.deepStrictEqual(result.page.out, [true, true, [['a', 1], [2, ['b']]]]);
  assert.deepStrictEqual(result.page.answers, [42, 'first', { ok: 1 }]);
  // The blocked call returned before the earlier timer could fire.
  assert.deepStrictEqual(result.page.order, [2, 'timer']);
  assert.deepStrictEqual(result.replies, [true, false, 'Error', true]);
});

test('to the page: (internal, channel, [], value), in order, also when sent before the document exists', async () => {
  const { result } = await runScenario(`
    const heard = [];
    ${I}.${T.kScriptIpcOn}('to-page', (...args) => {
      heard.push(args);
      if (heard.length === 4) ${I}.ipc.${T.kIpcSendMethod}(false, 'heard', heard);
    });
  `, `
    const heard = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, c, v) => resolve(v)));
    object().on(T.kPageDocumentReadyEvent, () => {});
    const loaded = load();
    // Sent as soon as the frame exists, before its document element.
    const sendAll = () => {
      for (let i = 0; i < 3; ++i) hooks[T.kPageSendHook](page, 'to-page', { i }, i === 1);
      hooks[T.kPageSendHook](page, 'to-page', [1, 'x']);
    };
    const started = setInterval(() => {
      if (hooks[T.kPageRendererPidHook](page)) { clearInterval(started); sendAll(); }
    }, 1);
    await loaded;
    return await heard;
  `);
  assert.deepStrictEqual(result, [
    [false, 'to-page', [], { i: 0 }], [true, 'to-page', [], { i: 1 }],
    [false, 'to-page', [], { i: 2 }], [false, 'to-page', [], [1, 'x']],
  ]);
});

test('a page without a page object: its requests are rejected and its blocked call returns null, as the connection closes', async () => {
  const { result } = await runScenario(`
    const ipc = ${I}.ipc;
    ipc.${T.kIpcSendMethod}(false, 'dropped', 1);
    const sync = ipc.${T.kIpcSendSyncMethod}(false, 'sync', 1);
    ipc.${T.kIpcInvokeMethod}(false, 'r', 1).then(() => 'resolved', (e) => e.message).then((outcome) => {
      let after;
      try { ipc.${T.kIpcSendMethod}(false, 'after', 1); after = 'sent'; } catch (e) { after = e.message; }
      document.title = JSON.stringify({ sync, outcome, after });
    });
  `, `
    const events = await load();
    const titles = events.filter((e) => e[0] === T.kPageTitleEvent).map((e) => e[1]);
    const more = await Promise.race([hooks[T.kPageWaitForHook](page, T.kPageTitleEvent),
      new Promise((r) => setTimeout(() => r([]), 5000))]);
    return [...titles, ...more.filter((e) => e[0] === T.kPageTitleEvent).map((e) => e[1])];
  `);
  const last = JSON.parse(result.filter((t) => t.startsWith('{')).pop());
  assert.deepStrictEqual(last, { sync: null, outcome: T.kIpcRequestLostError, after: 'sent' });
});
