'use strict';
// The tracing module on a fixture application (fixtures/tracing_app): a
// recording of a page load across the browser and its renderers, read back
// from the trace file, and the module's errors.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function record(config) {
  const folder = tempDir();
  const out = reportOf(await run([fixture('tracing_app'), texts, 'record', folder, JSON.stringify(config)]));
  const trace = JSON.parse(fs.readFileSync(out.file, 'utf8'));
  return { out, trace, events: trace.traceEvents };
}

const labelOf = (events, pid) =>
  events.find((e) => e.pid === pid && e.ph === 'M' && e.name === 'process_name')?.args.name;
const recorded = (events) => events.filter((e) => e.ph !== 'M');
const categoriesOf = (events) => new Set(recorded(events).flatMap((e) => e.cat.split(',')));

test('a page load recorded with the default configuration: every process, V8 and the page IPC span', async () => {
  const { out, events } = await record({});
  // Sorted, each once, the same twice; the runtime's own among them.
  const { first } = out.categories;
  assert.deepStrictEqual(first, [...new Set(first)].sort());
  assert.ok(out.categories.same);
  assert.ok(first.includes(T.kRuntimeTraceCategory) && first.includes('v8'), first.join());
  assert.deepStrictEqual(out.start, ['resolved', null]);
  // The second start answers at once and changes nothing: the default
  // recording went on (the second asked for no category at all).
  assert.deepStrictEqual(out.secondStart, ['resolved', null]);
  assert.deepStrictEqual(out.usageKeys, [T.kBufferPercentageKey, T.kBufferEventCountKey]);
  assert.ok(out.usage[T.kBufferEventCountKey] > 0 && out.usage[T.kBufferPercentageKey] > 0, JSON.stringify(out.usage));
  assert.deepStrictEqual(out.stop, ['resolved', out.file]);

  for (const e of events) {
    for (const key of ['pid', 'tid', 'ts', 'ph', 'name']) assert.ok(key in e, JSON.stringify(e));
    if (e.ph !== 'M') assert.ok('cat' in e && 'args' in e, JSON.stringify(e));
  }
  assert.strictEqual(labelOf(events, out.pid), T.kBrowserTraceLabel);
  const renderers = [...new Set(events.map((e) => e.pid))].filter((pid) => labelOf(events, pid) === T.kRendererTraceLabel);
  assert.ok(renderers.length >= 1, 'no renderer in the trace');
  // Every process is named, and so are its threads.
  for (const pid of new Set(events.map((e) => e.pid))) {
    assert.ok(labelOf(events, pid), `process ${pid} unnamed`);
    assert.ok(events.some((e) => e.pid === pid && e.name === 'thread_name' && e.args.name), `no thread names in ${pid}`);
  }
  // V8's own events in the browser and in the page's renderer.
  const v8In = (pid) => recorded(events).some((e) => e.pid === pid && e.cat.split(',').some((c) => c.startsWith('v8')));
  assert.ok(v8In(out.pid), 'no V8 events of the browser');
  assert.ok(renderers.some(v8In), 'no V8 events of a renderer');
  // The page's message on its way in, with its channel, in the browser;
  // the renderer's blocking call in a renderer.
  const span = recorded(events).find((e) => e.name === T.kPageIpcSpan && e.args[T.kChannelSpanArgument] === 'traced-channel');
  assert.ok(span, 'no page IPC span');
  assert.strictEqual(span.pid, out.pid);
  assert.strictEqual(span.cat, T.kRuntimeTraceCategory);
  assert.strictEqual(span.ph, 'X');
  assert.ok(recorded(events).some((e) => e.name === T.kBlockingIpcSpan && renderers.includes(e.pid)));

  // Idle again: a second stop rejects and writes nothing.
  assert.deepStrictEqual(out.idleStop, ['rejected', `Error: ${T.kTraceNotRecordingError}`]);
  assert.strictEqual(out.againWritten, false);
});

test('configurations: the string form, the dictionary form, and one string alone read as a dictionary', async () => {
  const cases = [
    // [configuration, categories that record, categories kept out]
    [{ [T.kCategoryFilterKey]: T.kRuntimeTraceCategory, [T.kTraceOptionsKey]: 'record-continuously' },
      [T.kRuntimeTraceCategory], ['v8', 'v8.execute', 'node']],
    [{ [T.kCategoryFilterKey]: `-${T.kRuntimeTraceCategory},-v8*`, [T.kTraceOptionsKey]: '' },
      [], [T.kRuntimeTraceCategory, 'v8', 'v8.execute']],
    [{ included_categories: ['v8*'], excluded_categories: ['v8.execute'], record_mode: 'record-until-full' },
      ['v8'], [T.kRuntimeTraceCategory, 'v8.execute', 'node']],
    // Only one of the two strings: the dictionary form, whose defaults
    // record everything not disabled by default.
    [{ [T.kCategoryFilterKey]: 'nothing-of-this-name' }, [T.kRuntimeTraceCategory, 'v8'], []],
  ];
  for (const [config, present, absent] of cases) {
    const { events } = await record(config);
    const seen = categoriesOf(events);
    for (const c of present) assert.ok(seen.has(c), `${JSON.stringify(config)}: no ${c} in ${[...seen]}`);
    // A group records when any of its categories does: a category kept out
    // is one whose own events (of that category alone) are absent.
    const alone = new Set(recorded(events).map((e) => e.cat));
    for (const c of absent) assert.ok(!alone.has(c), `${JSON.stringify(config)}: ${c} recorded`);
    // Disabled-by-default categories record only when named.
    const onlyDisabled = [...alone].filter((g) => g.split(',').every((c) => c.startsWith(T.kDisabledByDefaultPrefix)));
    assert.deepStrictEqual(onlyDisabled, []);
  }
});

test('bad configurations throw, idle stops reject, stops without a path write temporary files', async () => {
  const folder = tempDir();
  const out = reportOf(await run([fixture('tracing_app'), texts, 'errors', folder]));
  for (const thrown of out.thrown) assert.match(thrown, /^TypeError: /);
  assert.match(out.thrownNoArgument, /^TypeError: /);
  assert.deepStrictEqual(out.idle, ['rejected', `Error: ${T.kTraceNotRecordingError}`]);
  // undefined, null, '' and a number: each a new temporary file holding a trace.
  assert.deepStrictEqual(out.temporary, Array(4).fill(['resolved', true]));
  assert.ok(fs.existsSync(path.join(folder, 'last.json')));
  // A file that cannot be written is no success.
  assert.deepStrictEqual(out.unwritable, ['rejected', `Error: ${T.kTraceStopFailedError}`]);
});
