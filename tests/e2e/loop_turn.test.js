'use strict';
// Loop turns while work is due cost no thread hand-off: a chain of
// immediates in the browser process, a utility process and a Node-enabled
// renderer leaves the process's threads almost never sleeping, where a
// hand-off per turn makes them sleep about twice per turn. Counted in
// sleeps, not time, so that a loaded machine does not make it flaky.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');
const { readLog, runFilesScenario, writePreload } = require('./preload_scenario');

const app = fixture('loop_wake_app');
const turns = 10000;
// Far above what the budgeted hand-offs and the engine's own threads cost
// (a few dozen), far below one sleep per turn.
const sleepsAllowed = turns / 10;

test('a chain of immediates sleeps no thread per turn in the browser and a utility process', async () => {
  const r = await run([app, 'turns', String(turns)],
    { env: { XDG_CONFIG_HOME: tempDir() }, timeoutMs: 60000 });
  assert.strictEqual(r.code, 0, r.stderr);
  const { browser, utility } = JSON.parse(r.stdout.trim().split('\n').pop());
  for (const [kind, result] of Object.entries({ browser, utility })) {
    assert.strictEqual(result.turns, turns, kind);
    assert.ok(result.sleeps < sleepsAllowed, `${kind}: ${result.sleeps} sleeps for ${turns} turns`);
  }
});

test('a chain of immediates sleeps no thread per turn in a Node-enabled renderer', async () => {
  const dir = tempDir();
  const preload = writePreload(dir, 'preload.js', `
    require(${JSON.stringify(path.join(app, 'turns.js'))})(${turns}, (result) => {
      record(result);
    });`);
  const { result } = await runFilesScenario(dir, { 'index.html': '<title>t</title>' }, `
    await context.load();
    for (let i = 0; i < 400; ++i) {
      if (require('fs').existsSync(${JSON.stringify(path.join(dir, 'log.jsonl'))})) return true;
      await until(50);
    }
    return false;`, {
    [T.kPageNodeIntegrationPreference]: true, [T.kPageContextIsolationPreference]: false,
    [T.kPreloadPreference]: preload,
  });
  assert.strictEqual(result, true);
  const [chain] = readLog(dir);
  assert.strictEqual(chain.turns, turns);
  assert.ok(chain.sleeps < sleepsAllowed, `renderer: ${chain.sleeps} sleeps for ${turns} turns`);
});
