'use strict';
// Animation frames and idle callbacks of pages in shown windows: the pace
// of the screen's refresh rate, one timestamp a frame, nothing while the
// window is minimized or hidden, idle deadlines, and the renderer's CPU
// for a page that animates nothing. Bounds are loose on purpose: a loaded
// machine skips frames, it never adds any.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, tempDir } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

async function scenario(name, arg = {}) {
  const dir = tempDir();
  const r = await run([fixture('frame_timing_app'), texts, name, JSON.stringify(arg)],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir }, timeoutMs: 60000 });
  const report = reportOf(r);
  assert.ok(!report.error, report.error);
  return report.result;
}

test('frames come at the screen\'s refresh rate, 60 a second when it does not say', async () => {
  for (const { frequency, rate, where } of [
    { frequency: undefined, rate: 60, where: 'file' },
    { frequency: 0, rate: 60, where: 'app' },
    { frequency: 30, rate: 30, where: 'app' },
    { frequency: 120, rate: 120, where: 'file' },
  ]) {
    const ms = 1500;
    const r = await scenario('rate', { frequency, where, ms });
    const interval = 1000 / rate;
    const label = `${frequency} Hz from ${where}: ${JSON.stringify(r).slice(0, 300)}`;
    // Every gap is a whole number of frames: frames skipped under load,
    // never one early or between two.
    for (const gap of r.gaps) {
      const frames = gap / interval;
      assert.ok(frames > 0.999 && Math.abs(frames - Math.round(frames)) < 0.001, label);
    }
    assert.ok(r.frames <= Math.ceil(r.elapsed / interval) + 1, label);
    assert.ok(r.frames >= (ms / interval) * 0.25, label);
    // A frame's timestamp is when it started, never after its callback runs.
    assert.ok(r.ahead <= 0, label);
  }
});

test('one frame\'s callbacks share its timestamp; those they ask for, cancelled and throwing ones', async () => {
  const r = await scenario('callbacks');
  const [[a, t], [b, tb], [inner, ti]] = r.seen;
  assert.deepStrictEqual([a, b, inner, r.seen.length], ['a', 'b', 'inner', 3]);
  assert.strictEqual(tb, t);
  assert.ok(ti > t, 'a callback asked for in a frame waits for the next');
  assert.deepStrictEqual(r.errors, ['frame failed']);
  assert.deepStrictEqual(r.ids, ['number', true, true]);
  assert.deepStrictEqual(r.bad, ['TypeError', 'TypeError', 'TypeError', 'TypeError']);
  assert.strictEqual(r.cancelJunk, null);
});

test('idle callbacks run in order with a deadline, the next frame bounding it', async () => {
  const r = await scenario('idle');
  assert.deepStrictEqual(r.order, [1, 2]);
  assert.strictEqual(r.cancelled, false);
  const [[isDeadline, didTimeout, remaining]] = r.remaining;
  assert.ok(isDeadline && didTimeout === false, JSON.stringify(r));
  assert.ok(remaining > 0 && remaining <= 50, JSON.stringify(r));
  // One asked for after a period was used up runs in a later period.
  assert.strictEqual(r.afterBusy[0], true);
  assert.ok(r.afterBusy[1][2] > 0 && r.afterBusy[1][2] <= 50, JSON.stringify(r));
  // With a frame waited for, the period ends when that frame starts.
  assert.ok(r.frameBound >= 0 && r.frameBound <= 1000 / 60, JSON.stringify(r));
});

test('no frames while the window is minimized or hidden; waiting callbacks run once it shows', async () => {
  for (const where of ['file', 'app']) {
    const r = await scenario('visibility', { where });
    assert.deepStrictEqual(r.steps, [
      { name: 'minimize', whileHidden: 0, lateHidden: 0, resumed: true },
      { name: 'hide', whileHidden: 0, lateHidden: 0, resumed: true },
    ]);
    assert.deepStrictEqual(r.states, ['hidden', 'visible', 'hidden', 'visible']);
  }
});

test('an empty callback a frame keeps the renderer nearly idle', async () => {
  const r = await scenario('cpu', { ms: 3000 });
  // CPU time, not wall time: load slows frames, it does not add CPU. The
  // benchmark's aim is 2%; this only catches a loop that spins.
  assert.ok(r.cpuShare < 0.1, JSON.stringify(r));
  assert.ok(r.fps <= 60.5 && r.fps >= 15, JSON.stringify(r));
});
