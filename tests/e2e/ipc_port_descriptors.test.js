'use strict';
// Ports a renderer hands the main process must be sockets of the kind
// pipes run on: a hand-built posted message whose port descriptors are
// anything else is a bad message. The renderer is killed, nothing of the
// message reaches the application, and the browser logs one line for the
// message (never one per port), nothing at all with logging off.
const test = require('node:test');
const assert = require('node:assert');
const { runScenario } = require('./page_ipc_scenario');
const T = require('./fixed_texts');

const I = `window.${T.kTestIpcGlobal}`;
// The ordinal of the page's posted message (with ports).
const kSendPostMessage = 0x2447CF20;

const page = (messages, ports, datagrams) => `
  const test = ${I};
  if (location.hash === '#ok') {
    test.ipc.${T.kIpcSendMethod}(false, 'ok', 1);
  } else {
    const bytes = test.${T.kTestIpcEncode}(false, 'forged', 1, ${ports});
    for (let i = 0; i < ${messages}; ++i)
      test.${T.kTestIpcRawSend}(${kSendPostMessage}, bytes, false, ${ports}, ${datagrams});
    test.ipc.${T.kIpcSendMethod}(false, 'after', 1);
  }`;

const scenario = `
  const heard = [];
  object().on(T.kPageMessageEvent, (e, internal, channel) => heard.push(channel));
  object().on(T.kPagePostMessageEvent, (e, internal, channel) => heard.push(channel));
  const events = await hooks[T.kPageLoadHook](page, context.url + '#bad', T.kPageRenderProcessGoneEvent);
  const gone = events.find((e) => e[0] === T.kPageRenderProcessGoneEvent);
  const again = await hooks[T.kPageLoadHook](page, context.url + '#ok');
  await new Promise((r) => setTimeout(r, 200));
  return { gone: gone && gone[1], heard, reloaded: again.some((e) => e[0] === T.kPageStopLoadingEvent) };
`;

test('port descriptors that are not pipe sockets make a bad message, logged once', async () => {
  // [messages, ports each, datagram sockets rather than /dev/null, logging]
  const cases = [
    [300, 64, false, true],
    [300, 64, false, false],
    [1, 1, true, true],
  ];
  for (const [messages, ports, datagrams, logging] of cases) {
    const why = JSON.stringify([messages, ports, datagrams, logging]);
    const env = logging ? { [T.kEnableLoggingEnvVar]: '1' } : {};
    const { result, stderr } = await runScenario(page(messages, ports, datagrams), scenario, { env });
    assert.strictEqual(result.gone?.[T.kProcessGoneReasonKey], T.kTerminationKilled, why);
    // Neither the forged messages nor what the page sent after them.
    assert.deepStrictEqual(result.heard, ['ok'], why);
    assert.ok(result.reloaded, why);
    const lines = stderr.split('\n').filter((l) => l && !l.includes(':INFO:'));
    if (!logging) {
      assert.deepStrictEqual(lines, [], why);
      continue;
    }
    assert.strictEqual(lines.length, 1, `${why}\n${stderr}`);
    assert.ok(lines[0].includes(T.kBadMessageLogPrefix) && lines[0].endsWith(T.kBadMessageReasonNames[4]),
      lines[0]);
  }
});
