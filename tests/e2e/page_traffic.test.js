'use strict';
// Page traffic as an application has it: a preload's pageIpc and the page
// object's events in the main process, on both renderer roads, with and
// without context isolation (the page_traffic_app fixture), and the
// example the README shows.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const format = (text, ...parts) => parts.reduce((out, part) => out.replace('%s', part), text);

async function traffic(options) {
  const r = await run([fixture('page_traffic_app'), texts, JSON.stringify(options)],
    { timeoutMs: 120000 });
  return { ...reportOf(r).result, stderr: r.stderr };
}

// [road, options]; the message just under the limit is sent once.
const roads = [
  ['sandboxed, isolated', { sandbox: true, contextIsolation: true, big: true }],
  ['sandboxed, not isolated', { sandbox: true, contextIsolation: false }],
  ['Node.js, isolated', { sandbox: false, contextIsolation: true }],
  ['Node.js, not isolated', { sandbox: false, contextIsolation: false }],
];

for (const [road, options] of roads) {
  test(`page traffic, ${road}: requests and their failures, errors and ports both ways, the event's keys, the size limit`, async () => {
    const { main, preload, page, stderr } = await traffic(options);
    assert.strictEqual(preload.failed, undefined, preload.failed);

    // A preload's require('brivanel'), and none of it in the page's world.
    // The Node.js road's preloads also have the image and clipboard modules.
    assert.deepStrictEqual(preload.keys, [T.kFilePathExportKey, T.kPageIpcExportKey,
      T.kWebFrameExportKey, T.kWorldBridgeExportKey,
      ...(options.sandbox ? [] : [T.kImageModuleExportKey, T.kShellPublicName, T.kClipboardPublicName])].sort());
    assert.strictEqual(preload.routingId, main.routingId);
    assert.deepStrictEqual(preload.filePath, ['TypeError', T.kFilePathTypeError]);
    assert.deepStrictEqual(page.globals, ['undefined', 'undefined', 'undefined', 'undefined', 'undefined']);

    // No listener for a request's event: both kinds fail at once, by name.
    assert.deepStrictEqual(preload.unheardInvoke,
      ['Error', format(T.kIpcNoListenerFormat, T.kPageInvokeEvent, 'nobody')]);
    assert.deepStrictEqual(preload.unheardSync,
      ['Error', format(T.kIpcNoListenerFormat, T.kPageSyncMessageEvent, 'nobody')]);
    // Answers, a listener's throw and rejection, an Error sent as the answer.
    assert.deepStrictEqual(preload.echo, ['resolved', [[1, 'x'], 5]]);
    assert.deepStrictEqual(preload.thrown, ['RangeError', 'thrown here']);
    assert.deepStrictEqual(preload.rejected, ['SyntaxError', 'rejected here']);
    assert.deepStrictEqual(preload.errorValue, ['TypeError', 'sent as a value']);
    // The runtime's own error answer fails the request, naming the channel;
    // the same shape with another text is an answer like any other.
    assert.deepStrictEqual(preload.errorAnswers, [
      ['Error', format(T.kPageIpcRequestFailedFormat, 'error-answer', T.kReplyNeverSentError)],
      ['resolved', { [T.kIpcErrorKey]: 'another text' }]]);
    assert.deepStrictEqual(page.thrown, ['RangeError', 'thrown here']);
    for (const channel of ['throw', 'reject'])
      assert.ok(stderr.includes(format(T.kIpcListenerFailedLog, T.kPageInvokeEvent, channel)), stderr);
    // An Error the preload sends arrives as one.
    assert.deepStrictEqual(main.error, [true, 'sent from the preload', 'RangeError: sent from the preload']);

    // The event's keys, for a request and for a message.
    const keys = { sender: true, frame: true, ids: [true, true] };
    assert.deepStrictEqual([main.requestKeys, main.messageKeys], [keys, keys]);

    // Ports: the preload's own, the page's through the preload, the main
    // process's to the preload; each answered over the port.
    assert.deepStrictEqual(main.ports, { own: ['from the preload', 1, true], page: ['from the page', 1, true] });
    assert.strictEqual(preload.ownPort, 'own answered');
    assert.strictEqual(page.port, 'page answered');
    assert.deepStrictEqual(preload.portIn, ['from main', 1]);
    assert.strictEqual(main.portBack, 'the preload got "from main"');
    assert.deepStrictEqual(preload.badTransfer, ['TypeError', T.kIpcTransferListError]);

    // One byte over the limit: a RangeError, nothing sent, the renderer
    // lives on (the report came through it); just under: received whole.
    if (options.big) {
      assert.deepStrictEqual(preload.over, ['RangeError', T.kMessageTooLargeError]);
      assert.strictEqual(main.big, T.kMaxScriptMessageBytes - 4096);
    }

    // Frame getters of navigation events and frame-created details: the
    // child frame's navigation (its parent the initiator), the page's own.
    assert.strictEqual(main.frameCreated, true);
    assert.deepStrictEqual(main.navigations.slice(0, 2), [
      { main: false, frame: 'object', frameIsMain: false, initiator: 'object', initiatorIsMain: true },
      { main: true, frame: 'object', frameIsMain: true, initiator: 'undefined', initiatorIsMain: false },
    ]);
  });
}

test('the page-traffic example of the README runs', async () => {
  const r = await run([path.join(__dirname, '..', '..', 'examples', 'page_traffic')], { timeoutMs: 60000 });
  assert.strictEqual(r.code, 0, r.stderr);
  const lines = r.stdout.split('\n').filter(Boolean);
  const frameLine = /^from frame \d+ of renderer \d+ \(the main frame: true, this page: true\)$/;
  assert.strictEqual(lines.filter((line) => frameLine.test(line)).length, 1, r.stdout);
  // Port messages travel beside the page's messages, in an order of their own.
  assert.deepStrictEqual(lines.filter((line) => !frameLine.test(line)).sort(), [
    'done',
    'hello: the preload heard "hello from main"',
    'over the main process\'s port: the preload got "take this"',
    'port: ping back',
    'rejected: RangeError: no record 7',
    'settings: {"theme":"dark"}',
    'sum: 5',
  ].sort());
  assert.ok(r.stderr.includes(format(T.kIpcListenerFailedLog, T.kPageInvokeEvent, 'find')), r.stderr);
});
