'use strict';
// Node.js's exit event at the application's orderly ends (quit, exit, a
// utility child at the browser's shutdown), the exit status it leaves, and
// output written just before a quit reaching a slow reader.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, runFile, tempDir } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const app = fixture('exit_event_app');
const root = tempDir();
let counter = 0;

// Runs the fixture; the run and the events it recorded, in order.
async function scenario(ends, listener = 'none') {
  const file = path.join(root, `events-${counter++}`);
  const r = await run([app, texts, file, ends, listener], { timeoutMs: 20000 });
  const events = fs.existsSync(file)
    ? fs.readFileSync(file, 'utf8').trim().split('\n').map((l) => JSON.parse(l))
    : [];
  return { ...r, events };
}

const quitThen = (code, ...after) => [
  { event: 'quit', code }, { event: 'exit', code }, ...after,
];

test('the exit event runs at every orderly end, after the quit event', async () => {
  const cases = [
    { ends: 'quit', status: 0, events: quitThen(0, { event: 'later', exitCode: 0 }) },
    { ends: 'exit=4', status: 4, events: quitThen(4, { event: 'later', exitCode: 4 }) },
    // Normalised as the process's status is, before the listeners see it.
    { ends: 'exit=256', status: 1, events: quitThen(1, { event: 'later', exitCode: 1 }) },
    // While the main script loads: no quit event, the exit event still runs.
    { ends: 'early-exit=5', status: 5,
      events: [{ event: 'exit', code: 5 }, { event: 'later', exitCode: 5 }] },
    // process.exit() emits it itself, once, before the quit.
    { ends: 'process-exit=3', status: 3,
      events: [{ event: 'exit', code: 3 }, { event: 'later', exitCode: 3 },
        { event: 'quit', code: 3 }] },
  ];
  for (const c of cases) {
    const r = await scenario(c.ends);
    assert.strictEqual(r.signal, null, `${c.ends}: ${r.stderr}`);
    assert.deepStrictEqual(r.events, c.events, `${c.ends}: ${r.stderr}`);
    assert.strictEqual(r.code, c.status, `${c.ends}: ${r.stderr}`);
  }
});

test('a quit ends with process.exitCode (set before ready or while quitting); an exit\'s own code wins over it', async () => {
  const cases = [
    { ends: 'exitCode=3,quit', status: 3, events: quitThen(3, { event: 'later', exitCode: 3 }) },
    // Set while the quit is under way, before the quit event.
    { ends: 'quitting-exitCode=5,quit', status: 5,
      events: quitThen(5, { event: 'later', exitCode: 5 }) },
    { ends: 'exitCode=3,exit=4', status: 4, events: quitThen(4, { event: 'later', exitCode: 4 }) },
    { ends: 'exitCode=3,exit=0', status: 0, events: quitThen(0, { event: 'later', exitCode: 0 }) },
  ];
  for (const c of cases) {
    const r = await scenario(c.ends);
    assert.strictEqual(r.signal, null, `${c.ends}: ${r.stderr}`);
    assert.deepStrictEqual(r.events, c.events, `${c.ends}: ${r.stderr}`);
    assert.strictEqual(r.code, c.status, `${c.ends}: ${r.stderr}`);
  }
});

test('what the exit listeners do decides the status, and never hangs or crashes', async () => {
  const thrownText = /thrown by an exit listener/;
  const cases = [
    // A changed process.exitCode is the status; later listeners still run.
    { ends: 'exit=4', listener: 'set=9', status: 9,
      events: quitThen(4, { event: 'later', exitCode: 9 }) },
    // A throw is reported and ends the listeners; the status is process.exitCode.
    { ends: 'exit=4', listener: 'throw', status: 4, events: quitThen(4), stderr: thrownText },
    { ends: 'quit', listener: 'throw', status: 0, events: quitThen(0), stderr: thrownText },
    // process.exit() inside a listener ends at once with its code.
    { ends: 'quit', listener: 'process-exit=6', status: 6, events: quitThen(0) },
    { ends: 'early-exit=5', listener: 'process-exit=7', status: 7,
      events: [{ event: 'exit', code: 5 }] },
  ];
  for (const c of cases) {
    const r = await scenario(c.ends, c.listener);
    const what = `${c.ends} ${c.listener}: ${r.stderr}`;
    assert.strictEqual(r.signal, null, what);
    assert.deepStrictEqual(r.events, c.events, what);
    assert.strictEqual(r.code, c.status, what);
    if (c.stderr) assert.match(r.stderr, c.stderr);
  }
});

test('a utility child running at the quit runs its exit event before it ends', async () => {
  for (const listener of ['none', 'throw', 'process-exit=3']) {
    const r = await scenario(`child=${listener}`);
    assert.strictEqual(r.code, 0, `${listener}: ${r.stderr}`);
    // The two processes end side by side.
    const child = r.events.filter((e) => e.event === 'child-exit');
    assert.deepStrictEqual(child, [{ event: 'child-exit', code: 0 }], `${listener}: ${r.stderr}`);
    assert.deepStrictEqual(r.events.filter((e) => e.event !== 'child-exit'),
      quitThen(0, { event: 'later', exitCode: 0 }), `${listener}: ${r.stderr}`);
  }
});

test('2 MB written just before the quit all reach a reader that sleeps 1 s first', async () => {
  const out = path.join(root, 'flood-out');
  const file = path.join(root, 'flood-events');
  // The reader only starts after a second; the shell ends with the
  // application's status.
  const script = '"$0" "$@" | { sleep 1; cat > "$OUT"; }; exit "${PIPESTATUS[0]}"';
  const r = await runFile('bash', ['-c', script, exe, app, texts, file, 'flood'],
    { env: { OUT: out }, timeoutMs: 20000 });
  assert.strictEqual(r.code, 0, r.stderr);
  const written = fs.readFileSync(out, 'utf8');
  assert.strictEqual(written.length, 32 * 64 * 1024 + 'END\n'.length);
  assert.ok(written.endsWith('xEND\n'));
  assert.deepStrictEqual(fs.readFileSync(file, 'utf8').trim().split('\n').map((l) => JSON.parse(l)),
    quitThen(0, { event: 'later', exitCode: 0 }));
});
