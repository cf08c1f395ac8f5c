'use strict';
// Message ports in the browser process's main script: a channel both ways,
// start and close, the checks on transfer lists, and ports that travel.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

// Runs a scenario of the fixture; its one JSON line.
async function scenario(name) {
  const r = await run([fixture('message_ports'), name, texts]);
  assert.strictEqual(r.code, 0, r.stderr);
  const lines = r.stdout.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
  assert.strictEqual(lines.length, 1, r.stdout + r.stderr);
  assert.strictEqual(lines[0].error, undefined, lines[0].error);
  return lines[0];
}

test('a channel carries values both ways, the early ones in order once started', async () => {
  const r = await scenario('bothWays');
  assert.deepStrictEqual(r.channelKeys, [T.kFirstPortKey, T.kSecondPortKey]);
  assert.strictEqual(r.typeName, T.kMessagePortTypeName);
  assert.ok(r.distinct);
  assert.strictEqual(r.beforeStart, 0);
  assert.deepStrictEqual(r.eventKeys, [T.kMessageDataKey, T.kMessagePortsKey]);
  const values = [{ a: [1, 'two', { three: 3 }] }, 'text', 7, null];
  assert.deepStrictEqual(r.at2, values);
  assert.deepStrictEqual(r.at1, values);
  assert.deepStrictEqual(r.ports, values.flatMap(() => [[], []]));
});

test('close is emitted once on each end; what was posted before it arrives, nothing after', async () => {
  const r = await scenario('close');
  // On the closing end at once; on the other when the end of the pipe
  // reaches it; a second close and a close on the closed peer add nothing.
  assert.deepStrictEqual(r.atOnce, { port1: 1, port2: 0 });
  assert.deepStrictEqual(r.counts, { port1: 1, port2: 1 });
  assert.deepStrictEqual(r.postAfter, [null, null]);
  assert.strictEqual(r.burst, 200);
  assert.deepStrictEqual(r.closedInListener, [1, 2]);
});

test('transfer checks throw their errors and leave everything untouched', async () => {
  const r = await scenario('transferErrors');
  const at = (i, text) => `${T.kTransferIndexPrefix}${i}${text}`;
  const reason = (i, why) => `Error: ${at(i, T.kTransferReasonInfix)}${why}${T.kTransferReasonEnd}`;
  assert.deepStrictEqual(r.cases, {
    noValue: `TypeError: ${T.kNoMessageValueError}`,
    undefinedList: `TypeError: ${T.kTransferListError}`,
    notArray: `TypeError: ${T.kTransferListError}`,
    notObjects: `TypeError: ${T.kTransferListError}`,
    plainObject: `TypeError: ${at(1, T.kTransferNotNativeError)}`,
    nativeNotPort: `TypeError: ${T.kTransferNotPortError}`,
    duplicate: reason(2, T.kTransferDuplicateReason),
    self: `Error: ${at(1, T.kTransferSelfError)}`,
    detached: reason(1, T.kTransferDetachedReason),
    notCloneable: `Error: ${T.kCloneFailedError}`,
    wrongReceiver: `TypeError: ${T.kWrongReceiverPrefix}${T.kMessagePortTypeName}`,
    onNeutered: null,
  });
  // Nothing of the failed posts was sent, and their ports could still go.
  assert.strictEqual(r.end, 'end');
  assert.strictEqual(r.endPorts, 2);
  // Posting on the neutered port sent nothing to its peer.
  assert.strictEqual(r.peerFirst, 'marker');
});

test('a transferred port works at its new place; received ports wait for start', async () => {
  const r = await scenario('transferred');
  assert.strictEqual(r.hello, 'hello');
  assert.deepStrictEqual(r.atMoved, ['early', 'reply']);
  assert.strictEqual(r.oldNeutered, null);
  assert.strictEqual(r.twoCount, 2);
  assert.deepStrictEqual(r.twoTypes, [T.kMessagePortTypeName, T.kMessagePortTypeName]);
  assert.ok(r.twoNew);
  assert.strictEqual(r.beforeStart, 0);
  assert.deepStrictEqual(r.twoGot, ['to x', 'to y']);
});
