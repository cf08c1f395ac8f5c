'use strict';
// More page traffic between a flagged page in a real renderer and the main
// process: bad messages the page can only forge (a frame too large for any
// channel, a reply nothing asked for), and requests whose reply channel
// the main process lets go unanswered.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

const I = `window.${T.kTestIpcGlobal}`;
// The ordinals of the page's one-way message and of its request.
const kSendMessage = 0x0A2C8441;
const kSendRequest = 0x6B4B92AF;

test('forged frames: too large, or a reply nobody asked for, end the renderer alone; a reload works', async () => {
  // [name, the page's forgery, the reason the browser logs]
  const cases = [
    // One byte past the largest frame body a channel reads: refused on
    // its header, before the body arrives.
    ['oversized frame', `test.${T.kTestIpcRawSend}(${kSendMessage}, new Uint8Array(128 * 1024 * 1024))`,
      T.kBadMessageReasonNames[5]],
    // A request's answer (its record flagged as a reply) sent unasked.
    ['unsolicited reply', `(() => { const bytes = test.${T.kTestIpcEncode}(false, 'ab', 1); bytes[8] = 2;
      return test.${T.kTestIpcRawSend}(${kSendRequest}, bytes); })()`, T.kBadMessageReasonNames[4]],
    ['unsolicited reply, as a request', `(() => { const bytes = test.${T.kTestIpcEncode}(false, 'ab', 1);
      bytes[8] = 2; return test.${T.kTestIpcRawSend}(${kSendRequest}, bytes, true); })()`,
      T.kBadMessageReasonNames[4]],
  ];
  const { result, stderr } = await runScenario(`
    const test = ${I};
    const which = location.hash.slice(1);
    if (which === 'ok') {
      test.ipc.${T.kIpcSendMethod}(false, 'ok', 1);
    } else {
      const forgeries = [${cases.map((c) => `() => ${c[1]}`).join(', ')}];
      const sent = forgeries[Number(which)]();
      test.ipc.${T.kIpcSendMethod}(false, 'after', [which, sent]);
    }
  `, `
    const heard = [];
    object().on(T.kPageMessageEvent, (e, internal, channel, value) => heard.push([channel, value]));
    object().on(T.kPageInvokeEvent, (e, internal, channel) => heard.push(['invoke', channel]));
    const outcomes = [];
    for (let i = 0; i < ${cases.length}; ++i) {
      const events = await hooks[T.kPageLoadHook](page, context.url + '#' + i);
      outcomes.push(events.some((e) => e[0] === T.kPageRenderProcessGoneEvent));
    }
    const events = await hooks[T.kPageLoadHook](page, context.url + '#ok');
    await new Promise((r) => setTimeout(r, 200));
    return { outcomes, heard, reloaded: events.some((e) => e[0] === T.kPageStopLoadingEvent) };
  `, { env: { [T.kEnableLoggingEnvVar]: '1' } });
  assert.deepStrictEqual(result.outcomes, cases.map(() => true), JSON.stringify(result) + stderr);
  // Nothing the forging pages sent reached a handler, not even what came
  // after the forgery.
  assert.deepStrictEqual(result.heard, [['ok', 1]]);
  assert.ok(result.reloaded);
  const kills = stderr.split('\n').filter((l) => l.includes(T.kBadMessageLogPrefix));
  assert.deepStrictEqual(kills.map((l) => l.slice(l.lastIndexOf(': ') + 2)), cases.map((c) => c[2]), stderr);
});

test('an unanswered request whose reply channel is collected answers the never-sent error', async () => {
  const { result } = await runScenario(`
    const ipc = ${I}.ipc;
    ipc.${T.kIpcInvokeMethod}(false, 'ignored', 1).then(
      (answer) => ipc.${T.kIpcSendMethod}(false, 'answer', answer),
      (error) => ipc.${T.kIpcSendMethod}(false, 'answer', 'rejected: ' + error.message));
  `, `
    // The handler keeps nothing of the event; collecting it drops the
    // reply channel unanswered.
    object().on(T.kPageInvokeEvent, () => setTimeout(() => { gc(); gc(); }, 10));
    const answer = new Promise((resolve) =>
      object().on(T.kPageMessageEvent, (e, internal, channel, value) => resolve(value)));
    hooks[T.kPageLoadHook](page, context.url);
    return await answer;
  `, { switches: ['--js-flags=--expose-gc'] });
  assert.deepStrictEqual(result, { [T.kIpcErrorKey]: T.kReplyNeverSentError });
});
