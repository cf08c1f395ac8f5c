'use strict';
// Utility processes from the child's side: what its script sees, its
// parent port, and how it ends -- process.exit(), running out of work, an
// uncaught exception, or a kill while its port keeps it alive.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { exe, fixture, run } = require('./harness');
const T = require('./fixed_texts');

const app = fixture('utility_child');
const children = `${app}/children`;

// The browser's report (its one JSON line) and the children's own lines.
async function scenario(...args) {
  const r = await run([app, ...args]);
  const lines = r.stdout.split('\n');
  const report = lines.filter((l) => l.startsWith('{')).map((l) => JSON.parse(l))[0];
  const said = lines.filter((l) => l.startsWith('child:')).map((l) => l.slice('child:'.length));
  assert.strictEqual(r.code, 0, r.stderr);
  assert.ok(report, r.stdout + r.stderr);
  return { ...report, said, stderr: r.stderr };
}

test('the script runs as the main module with the executable, its path and its arguments', async () => {
  const r = await scenario('run', 'argv', 'a', 'b c');
  const script = `${children}/argv.js`;
  assert.deepStrictEqual(r.messages, [{
    argv: [fs.realpathSync(exe), script, 'a', 'b c'], filename: script, isMain: true,
    api: 'object', apiKeys: [T.kNetPublicName, T.kImageModuleExportKey, T.kClipboardPublicName, T.kShellPublicName,
      T.kSystemSettingsExportKey],
    // One port object, with nothing of its own: its class has three methods.
    samePort: true, own: [], methods: [T.kPauseMethod, T.kPostMessageMethod, T.kStartMethod].sort(),
  }]);
  assert.strictEqual(r.code, 0);
});

test('messages posted before the script listens arrive in order once it does', async () => {
  const r = await scenario('early', 'late');
  assert.deepStrictEqual(r.messages, [
    { data: 'one', ports: 0 }, { data: 'two', ports: 0 }, { data: 'three', ports: 0 },
  ]);
  // Its last listener gone, nothing keeps the child.
  assert.strictEqual(r.code, 0);
});

test('two ports in one message reach the child as one event and work there', async () => {
  const r = await scenario('ports', 'ports');
  assert.deepStrictEqual(r, {
    seen: { data: 'ports', ports: 2 }, answers: ['over port 0', 'over port 1'], code: 0,
    said: [], stderr: '',
  });
});

test('after process.exit(3) nothing of the script runs', async () => {
  // [where the exit is called, how the browser starts the child, the lines
  // before the exit when they do not depend on the loop's timing]
  const cases = [
    ['sync', 'run', []],
    ['timer', 'run', null],
    ['message', 'early', null],
  ];
  for (const [mode, how, first] of cases) {
    const r = await scenario(how, 'exits', mode);
    assert.strictEqual(r.code, 3, mode);
    const exitAt = r.said.indexOf('before');
    if (first) assert.deepStrictEqual(r.said.slice(0, exitAt), first, mode);
    assert.deepStrictEqual(r.said.slice(exitAt), ['before', 'exit event 3'], mode);
    for (const never of ['after', 'second timer', 'second listener']) {
      assert.ok(!r.said.includes(never), `${mode}: ${r.said}`);
    }
  }
});

test('a script that runs out of work ends the child with process.exitCode', async () => {
  const cases = [
    ['plain', 0, ['exit event 0']],
    ['exitCode', 5, ['exit event 5']],
    ['timer', 6, ['exit event 6']],
    ['beforeExit', 2, ['beforeExit 0', 'more work', 'beforeExit 2', 'exit event 2']],
    ['unlisten', 0, ['exit event 0']],
  ];
  for (const [mode, code, said] of cases) {
    const r = await scenario('run', 'ends', mode);
    assert.deepStrictEqual({ code: r.code, said: r.said }, { code, said }, mode);
  }
});

test('a started parent port keeps the child until it is killed', async () => {
  const r = await scenario('stay', 'listen');
  assert.deepStrictEqual({ ended: r.endedOnItsOwn, killed: r.killed, code: r.code },
    { ended: false, killed: true, code: 128 + 15 });
});

test('an uncaught exception ends the child with 1, as in Node.js', async () => {
  const cases = [
    // [script, mode, code, its lines, what standard error shows]
    ['throws', 'sync', 1, ['exit event 1'], 'thrown at start'],
    ['throws', 'timer', 1, ['exit event 1'], 'thrown later'],
    ['throws', 'handled', 0, ['caught thrown at start', 'exit event 0'], null],
    ['missing', '', 1, [], 'MODULE_NOT_FOUND'],
  ];
  for (const [script, mode, code, said, error] of cases) {
    const r = await scenario('run', script, mode);
    assert.deepStrictEqual({ code: r.code, said: r.said }, { code, said }, `${script} ${mode}`);
    if (error) assert.ok(r.stderr.includes(error), r.stderr);
  }
});
