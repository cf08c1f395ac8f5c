'use strict';
// The single-instance lock across real processes of one application: a
// later instance is refused and hands its arguments, working folder and
// data to the first; once released, the lock goes to the next instance.
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const probe = fixture('app_probe');
const lines = (text) => text.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l));

// Starts the holder; resolves its first line and a way to wait for more.
function startHolder(env) {
  const child = spawn(exe, [probe, 'single_instance', texts, 'hold'], { env, stdio: ['pipe', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  const waiters = [];
  child.stdout.setEncoding('utf8').on('data', (d) => {
    stdout += d;
    for (const w of [...waiters]) w();
  });
  child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('close', (code) => resolve({ code, stderr })));
  const nthLine = (n) => new Promise((resolve, reject) => {
    const check = () => {
      const got = lines(stdout);
      if (got.length > n) {
        waiters.splice(waiters.indexOf(check), 1);
        resolve(got[n]);
      }
    };
    waiters.push(check);
    check();
    exited.then((r) => reject(new Error(`the holder ended: ${r.stderr}`)));
  });
  return { child, exited, nthLine };
}

test('a later instance is refused and hands its arguments to the first', async () => {
  const config = tempDir();
  const env = { ...process.env, XDG_CONFIG_HOME: config };
  const userData = path.join(config, 'app-probe');
  const holder = startHolder(env);
  assert.deepStrictEqual(await holder.nthLine(0), { locked: true, again: true, has: true });

  // Readable by the user alone.
  for (const name of [T.kSingletonLockFileName, T.kSingletonSocketFileName]) {
    assert.strictEqual(fs.statSync(path.join(userData, name)).mode & 0o777, 0o600, name);
  }

  const data = { n: 1, list: [1, 'two', null], nested: { yes: true } };
  const cwd = tempDir();
  const second = await run([probe, 'single_instance', texts, 'once', JSON.stringify(data), '--extra'],
    { env, cwd });
  assert.strictEqual(second.code, 0, second.stderr);
  assert.deepStrictEqual(lines(second.stdout), [{ locked: false, again: null, has: false }]);

  const notified = await holder.nthLine(1);
  assert.deepStrictEqual(notified.argv.slice(1),
    [probe, 'single_instance', texts, 'once', JSON.stringify(data), '--extra']);
  assert.strictEqual(notified.cwd, fs.realpathSync(cwd));
  assert.deepStrictEqual(notified.extra, data);
  assert.strictEqual(notified.hasAfterRelease, false);
  assert.ok(!fs.existsSync(path.join(userData, T.kSingletonSocketFileName)), 'the socket goes with the lock');

  // Released, the lock goes to the next one; without data the event's value is null.
  const third = await run([probe, 'single_instance', texts, 'once'], { env });
  assert.strictEqual(third.code, 0, third.stderr);
  assert.deepStrictEqual(lines(third.stdout), [{ locked: true, again: true, has: true }]);

  holder.child.stdin.end();
  const end = await holder.exited;
  assert.strictEqual(end.code, 0, end.stderr);
});

test('an instance without data is reported with null', async () => {
  const config = tempDir();
  const env = { ...process.env, XDG_CONFIG_HOME: config };
  const holder = startHolder(env);
  await holder.nthLine(0);
  const second = await run([probe, 'single_instance', texts, 'once'], { env });
  assert.strictEqual(second.code, 0, second.stderr);
  assert.strictEqual((await holder.nthLine(1)).extra, null);
  holder.child.stdin.end();
  assert.strictEqual((await holder.exited).code, 0);
});
