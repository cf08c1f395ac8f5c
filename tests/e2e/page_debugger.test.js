'use strict';
// A page's debugger object against its real renderer: script evaluated in
// the page, a breakpoint that pauses the page until it is resumed, console
// lines as protocol events; the object's own rules (ids, errors, detach);
// the target-id lookup of pages; and a renderer that speaks for a session
// it was never given, from the attacker's side.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir } = require('./harness');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

// A page whose script file holds `step`: line 2 (0-based) is where a
// breakpoint stops it with `local` set.
function pageWithScript() {
  const folder = tempDir();
  fs.writeFileSync(path.join(folder, 'steps.js'),
    'function step(n) {\n  const local = n * 2;\n  console.log("step", local);\n}\n');
  fs.writeFileSync(path.join(folder, 'debug.html'),
    '<title>debugged</title><script src="steps.js"></script>');
  return { folder, url: `file://${path.join(folder, 'debug.html')}` };
}

test('evaluate in the page; a breakpoint by URL and line pauses it, a local reads on the frame, resume lets the console line come', async () => {
  const { folder, url } = pageWithScript();
  const { result } = await runScenario('', `
    await load();
    const d = object().debugger;
    d.attach();
    const events = [];
    let paused;
    const pausedOnce = new Promise((resolve) => { paused = resolve; });
    d.on(${JSON.stringify(T.kDebuggerMessageEvent)}, (event, method, params, sessionId) => {
      events.push([method, sessionId]);
      if (method === 'Debugger.paused') paused(params);
      if (method === 'Runtime.consoleAPICalled') events.console = params;
    });
    const send = (m, p) => d.sendCommand(m, p);
    const sum = await send('Runtime.evaluate', { expression: '1+1' });
    const title = await send('Runtime.evaluate', { expression: 'document.title' });
    await send('Runtime.enable');
    await send('Debugger.enable');
    const bp = await send('Debugger.setBreakpointByUrl', { url: new URL('steps.js', context.url).href, lineNumber: 2 });
    await send('Runtime.evaluate', { expression: 'setTimeout(() => step(21), 0); 0' });
    const at = await pausedOnce;
    const local = await send('Debugger.evaluateOnCallFrame',
      { callFrameId: at.callFrames[0].callFrameId, expression: 'local' });
    await send('Debugger.resume');
    for (let i = 0; i < 200 && !events.console; ++i) await new Promise((r) => setTimeout(r, 25));
    d.detach();
    return {
      sum: sum.result.value, title: title.result.value, located: bp.locations.length,
      line: at.callFrames[0].location.lineNumber, reason: at.reason, local: local.result.value,
      console: events.console && [events.console.type, events.console.args.map((a) => a.value)],
      sessions: [...new Set(events.map((e) => e[1]))],
    };
  `, { url, folder });
  assert.deepStrictEqual(result, {
    sum: 2, title: 'debugged', located: 1, line: 2, reason: 'other', local: 42,
    console: ['log', ['step', 42]], sessions: [''],
  });
});

test('the object\'s rules: attach twice, commands before attach, ids, parameters, session ids, error replies, unknown methods', async () => {
  const { result } = await runScenario('', `
    await load();
    const d = object().debugger;
    const out = {};
    out.same = d === object().debugger;
    out.before = await d.sendCommand('Runtime.evaluate', { expression: '1' }).catch((e) => e.message);
    out.attachedBefore = d.isAttached();
    d.attach('1.3');
    try { d.attach(); } catch (e) { out.second = [e.constructor.name, e.message]; }
    out.attached = d.isAttached();
    // Three commands: ids 1, 2, 3; the empty session id between them is
    // refused before an id is taken; empty parameters leave no key.
    const first = d.sendCommand('Runtime.evaluate', { expression: '"a"' });
    const empty = d.sendCommand('Runtime.evaluate', {}, '').catch((e) => e.message);
    const second = d.sendCommand('Runtime.evaluate', { expression: '"b"' });
    const third = d.sendCommand('Runtime.getIsolateId', {});
    const noMethod = d.sendCommand(5).catch((e) => e.message);
    out.results = [(await first).result.value, (await second).result.value, typeof (await third).id];
    out.empty = await empty;
    out.noMethod = await noMethod;
    // A reply with an error rejects with the error's message.
    out.protocolError = await d.sendCommand('Runtime.evaluate', { expression: 1 }).catch((e) => e.message);
    out.notFound = await d.sendCommand('Page.enable').catch((e) => e.message);
    out.otherSession = await d.sendCommand('Runtime.evaluate', { expression: '1' }, 'S1').catch((e) => e.message);
    out.pageNavigateBad = await d.sendCommand('Page.navigate', { url: 'not a url' }).catch((e) => e.message);
    out.commands = hooks[T.kPageDevToolsCommandsHook](page).map((c) => JSON.parse(c));
    return out;
  `);
  assert.strictEqual(result.same, true);
  assert.strictEqual(result.before, T.kDebuggerNoTargetError);
  assert.strictEqual(result.attachedBefore, false);
  assert.deepStrictEqual(result.second, ['TypeError', T.kDebuggerAlreadyAttachedError]);
  assert.strictEqual(result.attached, true);
  assert.deepStrictEqual(result.results, ['a', 'b', 'string']);
  assert.strictEqual(result.empty, T.kDebuggerEmptySessionError);
  assert.strictEqual(result.noMethod, T.kDebuggerMethodError);
  assert.deepStrictEqual(result.commands.slice(0, 3), [
    { id: 1, method: 'Runtime.evaluate', params: { expression: '"a"' } },
    { id: 2, method: 'Runtime.evaluate', params: { expression: '"b"' } },
    { id: 3, method: 'Runtime.getIsolateId' },
  ]);
  assert.deepStrictEqual(result.commands[5], {
    id: 6, method: 'Runtime.evaluate', params: { expression: '1' }, sessionId: 'S1' });
  assert.ok(result.protocolError.length > 0 && result.protocolError !== T.kDebuggerDetachedPendingError,
    result.protocolError);
  assert.strictEqual(result.notFound, `'Page.enable${T.kDevToolsMethodNotFoundSuffix}`);
  assert.strictEqual(result.otherSession, T.kDevToolsNoSessionText);
  assert.strictEqual(result.pageNavigateBad, T.kDevToolsBadUrlText);
});

test('attach refuses a protocol version it does not serve; a non-string version checks none', async () => {
  const { result } = await runScenario('', `
    await load();
    const d = object().debugger;
    const out = [];
    for (const version of ['0.9', '', 13, '1.3']) {
      try { d.attach(version); out.push(d.isAttached()); d.detach(); } catch (e) { out.push([e.constructor.name, e.message]); }
    }
    return out;
  `);
  assert.deepStrictEqual(result, [['TypeError', T.kDebuggerVersionError], true, true, true]);
});

test('detach with three commands pending rejects them in id order, then one detach event; a second detach emits nothing', async () => {
  const { result } = await runScenario('', `
    await load();
    const d = object().debugger;
    d.attach();
    const order = [];
    d.on(${JSON.stringify(T.kDebuggerDetachEvent)}, (event, reason) => order.push(['detach', reason]));
    const never = { expression: 'new Promise(() => {})', awaitPromise: true };
    const pending = [1, 2, 3].map((n) => d.sendCommand('Runtime.evaluate', never)
      .catch((e) => order.push([n, e.message])));
    d.detach();
    d.detach();
    await Promise.all(pending);
    return { order, attached: d.isAttached(), after: await d.sendCommand('Runtime.enable').catch((e) => e.message) };
  `);
  // The rejections come in id order; the detach event once, with its reason.
  assert.deepStrictEqual(result.order.filter((e) => e[0] !== 'detach'), [
    [1, T.kDebuggerDetachedPendingError], [2, T.kDebuggerDetachedPendingError],
    [3, T.kDebuggerDetachedPendingError]]);
  assert.deepStrictEqual(result.order.filter((e) => e[0] === 'detach'), [['detach', T.kDebuggerDetachReason]]);
  assert.strictEqual(result.attached, false);
  assert.strictEqual(result.after, T.kDebuggerNoTargetError);
});

test('a page that ends while attached rejects what waits and detaches; its target id then names no page', async () => {
  const { result } = await runScenario('', `
    await load();
    const Page = require('brivanel')[T.kWebPageExportKey];
    const fromDevToolsTargetId = (id) => Page[T.kWebPageFromDevToolsIdFunction](id);
    const d = object().debugger;
    d.attach();
    const targets = await d.sendCommand('Target.getTargets');
    const id = targets.targetInfos[0].targetId;
    const found = fromDevToolsTargetId(id) === object();
    const unknown = fromDevToolsTargetId('0123456789ABCDEF0123456789ABCDEF');
    const detached = new Promise((resolve) => d.on(${JSON.stringify(T.kDebuggerDetachEvent)}, (e, reason) => resolve(reason)));
    const waiting = d.sendCommand('Runtime.evaluate', { expression: 'new Promise(() => {})', awaitPromise: true })
      .catch((e) => e.message);
    hooks[T.kPageDestroyHook](page);
    return { found, unknown: unknown === undefined, waiting: await waiting, reason: await detached,
             attached: d.isAttached(), gone: fromDevToolsTargetId(id) === undefined,
             type: targets.targetInfos[0].type };
  `);
  assert.deepStrictEqual(result, {
    found: true, unknown: true, waiting: T.kDebuggerDetachedPendingError,
    reason: T.kDebuggerDetachReason, attached: false, gone: true, type: T.kDevToolsPageTargetType,
  });
});

test('a renderer that answers for a session it was never given is killed; one it was given is heard', async () => {
  const forge = (session, message) =>
    `globalThis.${T.kTestIpcGlobal}.${T.kTestIpcDevToolsSessionOf}(${session}, ${JSON.stringify(message)})`;
  const { result, stderr } = await runScenario('', `
    await load();
    const d = object().debugger;
    d.attach();
    const heard = [];
    d.on(${JSON.stringify(T.kDebuggerMessageEvent)}, (e, method) => heard.push(method));
    await d.sendCommand('Runtime.evaluate', { expression: '1' });
    // Session 1 is the debugger's own: an event for it reaches script.
    await hooks[T.kPageExecuteHook](page, ${JSON.stringify(forge(1, '{"method":"Forged.own","params":{}}'))});
    for (let i = 0; i < 100 && !heard.length; ++i) await new Promise((r) => setTimeout(r, 20));
    const pid = hooks[T.kPageRendererPidHook](page);
    hooks[T.kPageExecuteHook](page, ${JSON.stringify(forge(7, '{"method":"Forged.other","params":{}}'))}).catch(() => {});
    for (let i = 0; i < 250 && !hooks[T.kPageCrashedHook](page); ++i) await new Promise((r) => setTimeout(r, 20));
    return { heard, crashed: hooks[T.kPageCrashedHook](page), pid: pid > 0 };
  `, { env: { [T.kEnableLoggingEnvVar]: '1' } });
  assert.deepStrictEqual(result.heard, ['Forged.own']);
  assert.strictEqual(result.crashed, true);
  const kills = stderr.split('\n').filter((l) => l.includes(T.kBadMessageLogPrefix));
  assert.ok(kills.some((l) => l.endsWith(T.kBadMessageReasonNames[14])), stderr);
});

test('contexts come with their frame and origin, uncaught errors as exceptions; a session outlives a crashed renderer and a navigation', async () => {
  const { result } = await runScenario('window.marker = "first";', `
    await load();
    const d = object().debugger;
    d.attach();
    const contexts = [];
    const exceptions = [];
    d.on(${JSON.stringify(T.kDebuggerMessageEvent)}, (event, method, params) => {
      if (method === 'Runtime.executionContextCreated') contexts.push(params.context);
      if (method === 'Runtime.exceptionThrown')
        exceptions.push([params.exceptionDetails.text, params.exceptionDetails.exception.description.split('\\n')[0]]);
    });
    await d.sendCommand('Runtime.enable');
    await d.sendCommand('Runtime.evaluate', { expression: 'setTimeout(() => { throw new Error("boom"); }, 0); 0' });
    for (let i = 0; i < 100 && !exceptions.length; ++i) await new Promise((r) => setTimeout(r, 20));
    const first = contexts.length;
    hooks[T.kPageKillRendererHook](page, 9);
    for (let i = 0; i < 250 && !hooks[T.kPageCrashedHook](page); ++i) await new Promise((r) => setTimeout(r, 20));
    await hooks[T.kPageReloadHook](page);
    for (let i = 0; i < 100 && contexts.length === first; ++i) await new Promise((r) => setTimeout(r, 20));
    const after = await d.sendCommand('Runtime.evaluate', { expression: 'window.marker' });
    const origin = (await d.sendCommand('Runtime.evaluate', { expression: 'location.origin' })).result.value;
    const nav = await d.sendCommand('Page.navigate', { url: context.url + '?moved' });
    const until = async (expression) => {
      for (let i = 0; i < 200; ++i) {
        const r = await d.sendCommand('Runtime.evaluate', { expression }).catch(() => null);
        if (r && r.result.value === true) return true;
        await new Promise((r) => setTimeout(r, 20));
      }
      return false;
    };
    const movedThere = await until('location.search === "?moved"');
    await d.sendCommand('Runtime.evaluate', { expression: 'window.before = 1' });
    await d.sendCommand('Page.reload');
    const reloaded = await until('window.before === undefined && document.readyState === "complete"');
    return {
      aux: contexts.filter((c) => c.auxData.isDefault).map((c) => [c.origin === origin, typeof c.auxData.frameId])[0],
      exception: exceptions[0], recreated: contexts.length > first,
      after: after.result.value, frameId: typeof nav.frameId, movedThere, reloaded,
    };
  `);
  assert.deepStrictEqual(result, {
    aux: [true, 'string'], exception: [T.kUncaughtExceptionText, 'Error: boom'], recreated: true,
    after: 'first', frameId: 'string', movedThere: true, reloaded: true,
  });
});

test('a debugger collected while attached leaves its page\'s host and rejects what waits', async () => {
  const { result } = await runScenario('', `
    await load();
    let waiting;
    (() => {
      const d = object().debugger;
      d.attach();
      waiting = d.sendCommand('Runtime.evaluate', { expression: 'new Promise(() => {})', awaitPromise: true })
        .catch((e) => e.message);
    })();
    object().destroy();
    let settled;
    waiting.then((message) => { settled = message; });
    for (let i = 0; i < 200 && settled === undefined; ++i) { gc(); await new Promise((r) => setTimeout(r, 10)); }
    const beforePageEnd = settled;
    // The page's end finds no client left behind.
    hooks[T.kPageDestroyHook](page);
    await new Promise((r) => setTimeout(r, 50));
    return beforePageEnd;
  `, { switches: ['--js-flags=--expose-gc'] });
  assert.strictEqual(result, T.kDebuggerDetachedPendingError);
});
