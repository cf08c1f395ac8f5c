'use strict';
// The screen module on the headless screen: displays set through the test
// hooks, their events on later tasks, queries and DIP/pixel conversions.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const argument = (index, kind) =>
  `TypeError: Error processing argument at index ${index}, conversion failure from ${kind}`;

test('screen: objects, display events in order and on a later task, queries, conversions', async () => {
  const out = reportOf(await run(['--js-flags=--expose-gc', fixture('screen_app'), texts]));
  assert.strictEqual(out.beforeReady, `Error: ${T.kScreenBeforeReadyError}`);
  assert.deepStrictEqual(out.objects, { distinct: true, className: T.kScreenClassName, emitter: true });
  const ev = (event, id, metrics) => ({ event, id, inHook: false, ...(metrics && { metrics }) });
  assert.deepStrictEqual(out.added, { seenInCall: 0, got: [ev('kDisplayAddedEvent', 2)] });
  assert.deepStrictEqual(out.removedTwo,
    { seenInCall: 0, got: [ev('kDisplayRemovedEvent', 2), ev('kDisplayRemovedEvent', 3)] });
  assert.deepStrictEqual(out.boundsAndScale.got,
    [ev('kDisplayMetricsChangedEvent', 1, [T.kBoundsKey, T.kScaleFactorKey])]);
  assert.deepStrictEqual(out.rotation.got, [ev('kDisplayMetricsChangedEvent', 1, [T.kRotationKey])]);
  assert.deepStrictEqual(out.colorDepth.got, [ev('kDisplayMetricsChangedEvent', 1, [])]);
  assert.deepStrictEqual(out.queries, { all: [1, 2], primary: 1, nearest: [2, 1], matching: [2, 1] });
  const r = (x, y, width, height) => ({ x, y, width, height });
  assert.deepStrictEqual(out.unbound, { x: 4, y: 4 });
  assert.deepStrictEqual(out.conversions, [
    // Pixels to DIP keeps fractions; on the scale-2 display halves appear.
    { x: 10.5, y: 20.25 },
    { x: 1000.5, y: 1.5 },
    // DIP points are rounded to integers first.
    { x: 10, y: 21 },
    { x: 2000, y: 2 },
    r(1000, 0, 100, 50),
    r(0, 0, 200, 100),
    // A window on the scale-2 display converts on that display.
    r(0, 0, 100, 50),
    r(2000, 0, 200, 100),
    r(10, 10, 5, 5),
    argument(0, 'object'),
    argument(0, 'object'),
    argument(0, 'object'),
  ]);
  assert.strictEqual(out.doomedHeard, 0);
  assert.deepStrictEqual(out.cursor, { x: 100, y: 200 });
});
