'use strict';
// Run to completion: no promise reaction runs while script is on the stack,
// also when a native method settles a promise or serialises a value.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, run } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

test('a reaction queued before a native call has not run at the next statement', async () => {
  const r = await run([fixture('run_to_completion'), texts]);
  assert.strictEqual(r.code, 0, r.stderr);
  const lines = r.stdout.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
  assert.strictEqual(lines.length, 1, r.stdout + r.stderr);
  const { results, queued, ran } = lines[0];
  const contexts = ['main', 'timer', 'portListener', 'utilityListener'];
  const calls = ['portPostMessage', 'processMemoryInfo', 'utilityPostMessage', 'appWhenReady',
    'appGpuInfoRejected'];
  assert.deepStrictEqual(Object.keys(results).sort(), [...contexts].sort());
  for (const context of contexts) {
    const { row, reached } = results[context];
    // Every cell of the table: the reaction has not run yet.
    assert.deepStrictEqual(row, Object.fromEntries(calls.map((c) => [c, false])), context);
    // The posting calls really serialised their value (a connected child
    // included), so the rows above cover the serialiser.
    assert.ok(reached.portPostMessage, `${context}: port value not serialised`);
    assert.ok(reached.utilityPostMessage, `${context}: utility value not serialised`);
  }
  // None is lost: all ran once their script returned.
  assert.strictEqual(ran, queued);
});

test('a utility child that ends while its message is serialised: the post sends nothing', async () => {
  const r = await run([fixture('run_to_completion'), texts, 'endInGetter']);
  assert.strictEqual(r.code, 0, r.stderr);
  const lines = r.stdout.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
  assert.deepStrictEqual(lines, [{ exitedInGetter: true, returned: true }], r.stdout + r.stderr);
});
