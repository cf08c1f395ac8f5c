'use strict';
// Utility processes from the browser's side: messages both ways, ports,
// standard streams, exit codes, kill, shutdown, crashes and orphans.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { exe, fixture, run, runFile } = require('./harness');
const T = require('./fixed_texts');

const app = fixture('utility_app');

async function scenario(name, args = [], options) {
  const r = await run([app, name, ...args], options);
  const lines = r.stdout.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
  return { ...r, lines };
}

test('1,000 messages each way in order, a transferred port, kill before and after exit', async () => {
  const r = await scenario('echo');
  assert.strictEqual(r.code, 0, r.stderr);
  assert.deepStrictEqual(r.lines[0], {
    pidBefore: true, pid: true, inOrder: true, portReply: 'ping-pong', killed: true,
    code: 128 + 15, exits: 1, killAfter: false, pidAfter: true,
  });
});

test('exit codes: the script\'s own, signed, reported once', async () => {
  const r = await scenario('exitCodes', ['7', '0', '-1']);
  assert.strictEqual(r.code, 0, r.stderr);
  assert.deepStrictEqual(r.lines[0].codes,
    { 7: 7, '7:events': 1, 0: 0, '0:events': 1, '-1': -1, '-1:events': 1 });
});

test('what a child posts just before it ends arrives, in order, before its exit', async () => {
  const r = await scenario('burst');
  assert.strictEqual(r.code, 0, r.stderr);
  assert.deepStrictEqual(r.lines[0],
    { return: { count: 2000, code: 0 }, exit: { count: 2000, code: 0 } });
});

test('standard streams: piped, ignored and inherited', async () => {
  const piped = await scenario('stdio', ['pipe']);
  assert.strictEqual(piped.code, 0, piped.stderr);
  assert.deepStrictEqual(piped.lines[0],
    { events: ['stdout', 'stderr', 'spawn'], out: 'to stdout\n', err: 'to stderr\n', code: 0 });

  const ignored = await scenario('stdio', ['ignore']);
  assert.strictEqual(ignored.code, 0, ignored.stderr);
  assert.deepStrictEqual(ignored.lines[0], { events: ['spawn'], out: null, err: null, code: 0 });
  assert.ok(!ignored.stdout.includes('to stdout') && !ignored.stderr.includes('to stderr'));

  const inherited = await scenario('stdio', ['inherit']);
  assert.strictEqual(inherited.code, 0, inherited.stderr);
  assert.ok(inherited.stdout.includes('to stdout\n'), inherited.stdout);
  assert.ok(inherited.stderr.includes('to stderr\n'), inherited.stderr);
});

test('at shutdown every live child reports exit 0', async () => {
  const r = await scenario('shutdown');
  assert.strictEqual(r.code, 0, r.stderr);
  assert.deepStrictEqual(r.lines.sort((a, b) => a.child - b.child),
    [{ child: 0, code: 0 }, { child: 1, code: 0 }]);
});

test('a parent survives a child that crashes', async () => {
  const r = await scenario('crash');
  assert.strictEqual(r.code, 0, r.stderr);
  assert.deepStrictEqual(r.lines[0], { code: 128 + 11, alive: true });
});

test('a child dies with its parent', async () => {
  const { spawn } = require('node:child_process');
  const browser = spawn(exe, [app, 'orphan'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const pid = await new Promise((resolve, reject) => {
    let text = '';
    browser.stdout.setEncoding('utf8').on('data', (d) => {
      text += d;
      const line = text.split('\n').find((l) => l.startsWith('{'));
      if (line) resolve(JSON.parse(line).pid);
    });
    browser.on('exit', () => reject(new Error('the browser ended first')));
  });
  assert.ok(fs.existsSync(`/proc/${pid}`));
  browser.kill('SIGKILL');
  const deadline = Date.now() + 10000;
  // A zombie until its parent's reaper collects it counts as ended.
  const alive = () => {
    try {
      return !/^State:\s+Z/m.test(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    } catch {
      return false;
    }
  };
  while (alive() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  assert.strictEqual(alive(), false);
});

test('options: bad values throw, and no argument can stand in for the runtime\'s switches', async () => {
  const r = await scenario('options');
  assert.strictEqual(r.code, 0, r.stderr);
  const [{ errors, env, code }] = r.lines;
  assert.deepStrictEqual(errors, {
    modulePath: `TypeError: ${T.kForkModulePathError}`,
    stdio: `TypeError: ${T.kForkStdioError}`,
    args: `TypeError: ${T.kForkArgsError}`,
    env: `TypeError: ${T.kForkEnvError}`,
    execArgv: `TypeError: ${T.kForkExecArgvError}`,
    transfer: `TypeError: ${T.kUtilityTransferListError}`,
  });
  assert.deepStrictEqual(env, { type: 'utility', env: ['ONLY_THIS'], cwd: '/', args: ['a'] });
  assert.strictEqual(code, 0);
});

test('standard streams that cannot be set up: logged, exit 1, no spawn', async () => {
  const r = await runFile('/bin/sh',
    ['-c', `ulimit -n 128 && exec "$0" "$@"`, exe, `--${T.kEnableLoggingSwitch}`, app, 'noPipes']);
  const lines = r.stdout.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));
  assert.strictEqual(r.code, 0, r.stderr);
  assert.deepStrictEqual(lines[0], { code: 1, events: [], exits: 1, pid: true });
  assert.ok(r.stderr.includes(T.kStdioPipeError), r.stderr);
});
