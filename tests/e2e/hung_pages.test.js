'use strict';
// Pages whose renderer never answers again (a loop in page script, or the
// process stopped): destroying the window, or leaving the page for another
// site, ends the renderer within a second; closing the window or quitting
// keeps the window while the page stays, reports it unresponsive after the
// close delay, and an application that destroys the window then quits with
// its own exit code. A renderer out of heap is reported as out of memory.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const T = JSON.parse(fs.readFileSync(texts, 'utf8'));

async function scenario(name) {
  const dir = tempDir();
  const r = await run([fixture('hung_pages_app'), texts, name],
    { env: { XDG_CONFIG_HOME: dir, TMPDIR: dir }, timeoutMs: 60000 });
  const line = r.stdout.split('\n').find((l) => l.startsWith('{'));
  assert.ok(line, `${name}: exit ${r.code} signal ${r.signal}\n${r.stdout}\n${r.stderr}`);
  const report = JSON.parse(line);
  assert.strictEqual(report.error, undefined, report.error);
  return { r, result: report.result };
}

const alive = (pid) => {
  try {
    return !/^\d+ \(.*\) [ZX]/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
};

test('a renderer without a page left ends within a second, a looping or stopped one too', async () => {
  const { result } = await scenario('destroy');
  for (const page of ['looping', 'stopped', 'sound', 'navigated']) {
    assert.strictEqual(result[page].closed, page !== 'navigated', page);
    assert.ok(result[page].gone !== null && result[page].gone < 1000, `${page}: ${JSON.stringify(result)}`);
  }
});

test('closing or quitting with a page that never answers: the window stays, then is reported unresponsive', async () => {
  // By the window's close, or a quit; the renderer looping in page script,
  // in a before-unload handler, or stopped.
  const cases = ['closeLooping', 'closeStopped', 'closeInBeforeUnload', 'quitLooping', 'quitStopped'];
  const runs = await Promise.all(cases.map((name) => scenario(name)));
  cases.forEach((name, i) => {
    const { r, result } = runs[i];
    const why = `${name}: ${JSON.stringify(result)}\n${r.stderr}`;
    // The application's own exit code, with nothing left of its renderer.
    assert.strictEqual(r.code, 7, why);
    const names = result.events.map(([event]) => event);
    // A quit goes on by itself once the window is gone; after a close the
    // application quits when told it has no window left.
    const quitting = name.startsWith('quit');
    assert.deepStrictEqual(names, ['close', 'unresponsive', 'closed',
      ...(quitting ? [] : ['all-closed']), 'will-quit'], why);
    // The window stayed while the page did, until the close delay passed.
    assert.strictEqual(result.stayed, true, why);
    const unresponsive = result.events[1][1];
    assert.ok(unresponsive >= T.kCloseUnresponsiveDelayMs - 20 && unresponsive < T.kCloseUnresponsiveDelayMs + 1500, why);
  });
  // Nothing is left of the renderers once their applications have ended.
  const pids = runs.map(({ result }) => result.pid);
  const deadline = Date.now() + 1000;
  while (pids.some(alive) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 10));
  assert.deepStrictEqual(pids.filter(alive), []);
});

test('a renderer out of heap is reported as out of memory, with and without Node.js in the page', async () => {
  const { result } = await scenario('outOfMemory');
  const oom = { reason: T.kTerminationOom, exitCode: T.kOutOfMemoryExitCode };
  assert.deepStrictEqual(result, [oom, oom]);
});
