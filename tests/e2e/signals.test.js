'use strict';
// Signals as a Node.js program sees them: a closed pipe is an error, not a
// death; in the browser process SIGTERM, SIGINT and SIGHUP with no script
// listener quit the application as app.quit() does, a listener decides for
// itself, and a second such signal ends the process at once.
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, tempDir, tool, tools } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');

const app = fixture('loop_wake_app');
const root = tempDir();
let counter = 0;
const scratch = () => fs.mkdtempSync(path.join(root, `d${counter++}-`));

// Starts `file args` and follows its JSON report lines: `next(pred)`
// resolves with the first report (seen or coming) that `pred` accepts;
// `exit` with { code, signal, reports, stderr }; `reports` so far.
function start(file, args, env) {
  const child = spawn(file, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  const reports = [];
  const waiters = [];
  let buffer = '';
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
  child.stdout.setEncoding('utf8').on('data', (d) => {
    buffer += d;
    let end;
    while ((end = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      if (!line.startsWith('{')) continue;
      reports.push(JSON.parse(line));
      for (const w of waiters.splice(0)) if (!w()) waiters.push(w);
    }
  });
  const guard = setTimeout(() => child.kill('SIGKILL'), 20000);
  const exit = new Promise((resolve) => child.on('close', (code, signal) => {
    clearTimeout(guard);
    for (const w of waiters.splice(0)) w(true);
    resolve({ code, signal, reports, stderr });
  }));
  const next = (pred) => new Promise((resolve, reject) => {
    const check = (closed) => {
      const found = reports.find(pred);
      if (found) resolve(found);
      else if (closed) reject(new Error(`no such report before exit: ${JSON.stringify(reports)} ${stderr}`));
      return found || closed;
    };
    if (!check(false)) waiters.push(check);
  });
  return { child, exit, next, reports };
}

const quitEvents = (reports) => reports.filter((r) => r.event).map((r) => r.event);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('piped into a reader that leaves, writes fail with EPIPE and the application exits as it chooses', async () => {
  const head = spawn('head', ['-c', '10'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let read = '';
  head.stdout.setEncoding('utf8').on('data', (d) => { read += d; });
  const writer = spawn(exe, [app, 'pipe'], {
    env: { ...process.env, XDG_CONFIG_HOME: scratch() },
    stdio: ['ignore', head.stdin, 'pipe'],
  });
  head.stdin.destroy();
  let stderr = '';
  writer.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
  const guard = setTimeout(() => writer.kill('SIGKILL'), 20000);
  const [code, signal] = await new Promise((resolve) => writer.on('close', (...a) => resolve(a)));
  clearTimeout(guard);
  assert.deepStrictEqual({ code, signal }, { code: 3, signal: null }, stderr);
  assert.match(stderr, /EPIPE/);
  assert.strictEqual(read, 'x'.repeat(10));
});

test('a quit signal without a script listener runs the quit sequence', async (t) => {
  const cases = [
    { signal: 'SIGTERM' },
    { signal: 'SIGHUP' },
    // The shell's ignored SIGINT is not inherited as ignored.
    { signal: 'SIGINT', shell: `trap "" INT; exec "$0" "$@"` },
  ];
  for (const c of cases) {
    await t.test(`${c.signal}${c.shell ? ' from a shell that ignores it' : ''}`, async () => {
      const config = scratch();
      const record = path.join(config, 'teardown.txt');
      const args = [app, 'quit-events', 'teardown', texts, record];
      const run = c.shell ? start('sh', ['-c', c.shell, exe, ...args], { XDG_CONFIG_HOME: config })
        : start(exe, args, { XDG_CONFIG_HOME: config });
      await run.next((r) => r.ready);
      run.child.kill(c.signal);
      const r = await run.exit;
      assert.deepStrictEqual({ code: r.code, signal: r.signal }, { code: 0, signal: null }, r.stderr);
      assert.deepStrictEqual(quitEvents(r.reports), [T.kBeforeQuitEvent, T.kWillQuitEvent, T.kQuitEvent]);
      // The shutdown stages ran: the session contexts were torn down after
      // the main loop.
      assert.ok(fs.existsSync(path.join(config, 'loop-wake-app', T.kLocalStateFileName)));
      assert.match(fs.readFileSync(record, 'utf8'), /^default$/m);
    });
  }
});

test('SIGTERM to an application in an archive removes its temporary copies', async () => {
  const dir = scratch();
  const archive = path.join(dir, 'app.vesk');
  // The fixture's shared helpers, found beside the archive.
  fs.copyFileSync(path.join(fixture('.'), 'support.js'), path.join(dir, 'support.js'));
  tool(tools.vesk, ['pack', app, archive]);
  const run = start(exe, [archive, 'quit-events', 'copy'], { XDG_CONFIG_HOME: scratch() });
  const { copy } = await run.next((r) => r.copy);
  await run.next((r) => r.ready);
  assert.ok(!copy.startsWith(archive) && fs.existsSync(copy), copy);
  run.child.kill('SIGTERM');
  const r = await run.exit;
  assert.deepStrictEqual({ code: r.code, signal: r.signal }, { code: 0, signal: null }, r.stderr);
  assert.deepStrictEqual(quitEvents(r.reports), [T.kBeforeQuitEvent, T.kWillQuitEvent, T.kQuitEvent]);
  assert.ok(!fs.existsSync(copy), `${copy} is left behind`);
});

test('a script listener keeps the process alive; another signal without one still quits', async () => {
  const run = start(exe, [app, 'quit-events', 'listen'], { XDG_CONFIG_HOME: scratch() });
  await run.next((r) => r.ready);
  run.child.kill('SIGTERM');
  await run.next((r) => r.listener);
  await sleep(300);
  assert.strictEqual(run.child.exitCode, null);
  assert.deepStrictEqual(quitEvents(run.reports), []);
  run.child.kill('SIGINT');
  const r = await run.exit;
  assert.strictEqual(r.code, 0, r.stderr);
  assert.deepStrictEqual(quitEvents(r.reports), [T.kBeforeQuitEvent, T.kWillQuitEvent, T.kQuitEvent]);
});

test('a second quit signal ends the process at once', async () => {
  // before-quit prevents the quit, so only the second signal can end it.
  const run = start(exe, [app, 'quit-events', 'prevent'], { XDG_CONFIG_HOME: scratch() });
  await run.next((r) => r.ready);
  run.child.kill('SIGTERM');
  await run.next((r) => r.event === T.kBeforeQuitEvent);
  run.child.kill('SIGTERM');
  const r = await run.exit;
  assert.deepStrictEqual({ code: r.code, signal: r.signal }, { code: null, signal: 'SIGTERM' });
  assert.deepStrictEqual(quitEvents(r.reports), [T.kBeforeQuitEvent]);
});
