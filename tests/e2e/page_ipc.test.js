'use strict';
// Page traffic between page script in a real renderer (the test IPC object
// of a flagged page) and the main process: one-way messages with the
// sender's ids, requests and their answers, synchronous messages, messages
// to the page, ports, a flood, and bad messages that end only the renderer.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

const I = `window.${T.kTestIpcGlobal}`;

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
    ipc.${T.kIpcSendToHostMethod}('host', [3]);
  `, `${collect('kPageMessageEvent', 2)}
    const host = new Promise((resolve) => object().on(T.kPageHostMessageEvent, (e, ...args) =>
      resolve([...args, typeof e[T.kIpcFrameIdKey]])));
    const loaded = load();
    await done;
    const events = await loaded;
    // The main frame's ids as its navigation reported them.
    const navigated = events.find((e) => e[0] === T.kPageFrameNavigatedEvent);
    const [one, two] = heard;
    const v = one[2];
    return { host: await host,
             one: [one[0], one[1], v.a, v.d instanceof Date && v.d.getTime(), v.m.get(1)],
             two: two.slice(0, 3),
             ids: [one[3], one[4]], frame: [navigated[6], navigated[5]] };
  `);
  assert.deepStrictEqual(result.one, [true, 'one', [1, 'x'], 7, 2]);
  assert.deepStrictEqual(result.two, [false, 'two', ['TypeError', 'Error']]);
  assert.deepStrictEqual(result.ids, result.frame);
  assert.deepStrictEqual(result.host, ['host', [3], 'number']);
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

test('bad messages: none reaches a handler, the renderer alone is killed, and a new one serves the reload', async () => {
  // Each case changes the bytes of a sound one-way message to channel 'ab'
  // (message header at 0, its record at 16, the channel's bytes at 56, the
  // arguments' record at 64, their clone's bytes at 88 and the clone's own
  // length at 112).
  const cases = [
    ['unknown id', { name: 0x72E16251 }],
    ['one-way as request', { request: true }],
    ['reply flag', { set: [[8, 2]] }],
    ['24-byte message record', { set: [[16, 24]] }],
    ['pointer out of bounds', { set: [[33, 16]] }],
    ['null pointer', { set: [[32, 0]] }],
    ['non-UTF-8 channel', { set: [[56, 0xFF]] }],
    ['clone past its record', { set: [[112, 60]] }],
    ['missing descriptor', { set: [[84, 1]] }],
  ];
  const { result, stderr } = await runScenario(`
    const test = ${I};
    const which = location.hash.slice(1);
    if (which === 'ok') {
      test.ipc.${T.kIpcSendMethod}(false, 'ok', 1);
    } else {
      const bad = ${JSON.stringify(cases)}[Number(which)][1];
      const bytes = test.${T.kTestIpcEncode}(false, 'ab', 1);
      for (const [at, value] of bad.set || []) bytes[at] = value;
      test.${T.kTestIpcRawSend}(bad.name === undefined ? ${0x0A2C8441} : bad.name, bytes, !!bad.request);
      test.ipc.${T.kIpcSendMethod}(false, 'after', which);
    }
  `, `
    const heard = [];
    object().on(T.kPageMessageEvent, (e, internal, channel, value) => heard.push([channel, value]));
    const url = context.url;
    const outcomes = [];
    for (let i = 0; i < ${cases.length}; ++i) {
      // The refused message travels apart from the frame's own notices, so
      // the page may stop loading before its renderer is killed.
      const events = await hooks[T.kPageLoadHook](page, url + '#' + i, T.kPageRenderProcessGoneEvent);
      outcomes.push(events.some((e) => e[0] === T.kPageRenderProcessGoneEvent));
    }
    const events = await hooks[T.kPageLoadHook](page, url + '#ok');
    await new Promise((r) => setTimeout(r, 200));
    return { outcomes, heard, reloaded: events.some((e) => e[0] === T.kPageStopLoadingEvent) };
  `, { timeoutMs: 120000, env: { [T.kEnableLoggingEnvVar]: '1' } });
  assert.deepStrictEqual(result.outcomes, cases.map(() => true));
  assert.deepStrictEqual(result.heard, [['ok', 1]]);
  assert.ok(result.reloaded);
  // Each for a message that one of the runtime's interfaces refused.
  const kills = stderr.split('\n').filter((l) => l.includes(T.kBadMessageLogPrefix));
  assert.strictEqual(kills.length, cases.length, stderr);
  for (const line of kills) assert.ok(line.endsWith(T.kBadMessageReasonNames[4]), line);
});

test('ports: page to main with its ports in order, main to page with two, and transfer lists that send nothing', async () => {
  const { result } = await runScenario(`
    const test = ${I};
    const ipc = test.ipc;
    const errors = [];
    const attempt = (f) => { try { f(); errors.push('sent'); } catch (e) { errors.push(e.constructor.name + ':' + e.message); } };
    const a = new MessageChannel();
    const b = new MessageChannel();
    attempt(() => ipc.${T.kIpcPostMessageMethod}('lone', 1, a.port1));
    attempt(() => ipc.${T.kIpcPostMessageMethod}('with-object', 1, [a.port1, {}]));
    attempt(() => ipc.${T.kIpcPostMessageMethod}('twice', 1, [a.port1, a.port1]));
    attempt(() => ipc.${T.kIpcPostMessageMethod}('none', 'v', null));
    // a.port1 still works after the refused lists: it goes now, b.port1 beside it.
    attempt(() => ipc.${T.kIpcPostMessageMethod}('two', {x: 1}, [a.port1, b.port1]));
    const got = [];
    a.port2.onmessage = (e) => {
      got.push(e.data);
      if (got.length === 100) ipc.${T.kIpcSendMethod}(false, 'report', {errors, got: got.join()});
    };
    for (let i = 0; i < 100; ++i) b.port2.postMessage(i);
    test.${T.kScriptIpcOn}('to-page-ports', (internal, channel, ports, value) => {
      ipc.${T.kIpcSendMethod}(false, 'page-heard', [internal, channel, ports.length, value]);
      ports[1].postMessage('via second');
    });
  `, `
    const posted = [];
    let report;
    const reported = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, channel, value) => {
      if (channel === 'page-heard') posted.push(['page-heard', value]);
      if (channel === 'report') { report = value; resolve(); }
    }));
    const viaSecond = new Promise((resolve) => {
      object().on(T.kPagePostMessageEvent, (e, internal, channel, value, ports) => {
        posted.push([internal, channel, value, ports.length]);
        if (channel !== 'two') return;
        const [first, second] = ports;
        // What the page sends on b arrives at the second port; the first
        // (a.port1) hands it back to the page's a.port2.
        second.on('message', (m) => { first.postMessage(m.data); });
        second.start();
        const [p1, p2] = hooks[T.kPageSendPortsHook](page, 'to-page-ports', 'hello', 2);
        p2.on('message', (m) => resolve(m.data));
        p2.start();
      });
    });
    load();
    const second = await viaSecond;
    await reported;
    return { posted, report, second };
  `);
  assert.deepStrictEqual(result.report.errors, [
    `TypeError:${T.kIpcTransferListError}`, `TypeError:${T.kIpcTransferListError}`,
    `TypeError:${T.kIpcTransferListError}`, 'sent', 'sent']);
  // The main process relays b's 100 messages to a, in order.
  assert.strictEqual(result.report.got, Array.from({ length: 100 }, (_, i) => i).join());
  assert.deepStrictEqual(result.posted.slice(0, 2), [[false, 'none', 'v', 0], [false, 'two', { x: 1 }, 2]]);
  assert.deepStrictEqual(result.posted[2], ['page-heard', [false, 'to-page-ports', 2, ['hello']]]);
  assert.strictEqual(result.second, 'via second');
});

test('flood: 100,000 one-way messages of 1 KiB then an invoke arrive in order while a timer keeps ticking', async () => {
  const { result } = await runScenario(`
    const ipc = ${I}.ipc;
    let ticks = 0;
    const timer = setInterval(() => { ++ticks; }, 10);
    const body = 'x'.repeat(1024);
    for (let i = 0; i < 100000; ++i) ipc.${T.kIpcSendMethod}(false, 'flood', {i, body});
    ipc.${T.kIpcInvokeMethod}(false, 'last', body).then((answer) => {
      setTimeout(() => { clearInterval(timer); ipc.${T.kIpcSendMethod}(false, 'done', {answer, ticks}); }, 100);
    });
  `, `
    let next = 0;
    let inOrder = true;
    let mainTicks = 0;
    const ticker = setInterval(() => { ++mainTicks; }, 10);
    let ticksAtFirst = 0;
    let ticksDuring = 0;
    object().on(T.kPageInvokeEvent, (e, internal, channel, value) => {
      ticksDuring = mainTicks - ticksAtFirst;
      e[T.kIpcReplyChannelKey][T.kIpcReplyMethod]([next, value.length]);
    });
    const done = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, internal, channel, value) => {
      if (channel === 'flood') {
        if (value.i !== next || value.body.length !== 1024) inOrder = false;
        if (next === 0) ticksAtFirst = mainTicks;
        ++next;
      }
      if (channel === 'done') resolve(value);
    }));
    load();
    const value = await done;
    clearInterval(ticker);
    return { value, inOrder, next, ticksDuring };
  `, { timeoutMs: 240000 });
  assert.ok(result.inOrder);
  assert.strictEqual(result.next, 100000);
  // The invoke came after every one-way message.
  assert.deepStrictEqual(result.value.answer, [100000, 1024]);
  assert.ok(result.value.ticks > 0);
  // The main process's own timer fired while the flood came in.
  assert.ok(result.ticksDuring > 0, String(result.ticksDuring));
});

test('subframes: their own ids when the page allows them, else nothing of theirs arrives', async () => {
  const scenario = `
    const heard = [];
    object().on(T.kPageMessageEvent, (e, internal, channel, value) =>
      heard.push([channel, value, e[T.kIpcFrameIdKey], e[T.kIpcProcessIdKey]]));
    const events = await load();
    await new Promise((r) => setTimeout(r, 500));
    const frames = events.filter((e) => e[0] === T.kPageFrameNavigatedEvent).map((e) => [e[4], e[6], e[5]]);
    return { heard, frames };`;
  const subframe = `
    const ipc = ${I}.ipc;
    ${I}.ipc.${T.kIpcSendMethod}(false, 'sub', 1);`;
  const main = `${I}.ipc.${T.kIpcSendMethod}(false, 'main', 1);`;
  const allowed = await runScenario(main, scenario,
    { subframeScript: subframe, options: { [T.kPageWebPreferencesOption]: { [T.kSubframeIpcPreference]: true } } });
  const ids = (isMain) => allowed.result.frames.find((f) => f[0] === isMain).slice(1);
  const byChannel = Object.fromEntries(allowed.result.heard.map((h) => [h[0], h.slice(2)]));
  assert.deepStrictEqual(byChannel.main, ids(true));
  assert.deepStrictEqual(byChannel.sub, ids(false));
  assert.notDeepStrictEqual(byChannel.main, byChannel.sub);

  const refused = await runScenario(main, scenario, { subframeScript: subframe });
  assert.deepStrictEqual(refused.result.heard.map((h) => h[0]), ['main']);
});
