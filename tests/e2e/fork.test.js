'use strict';
// child_process.fork from an application's main script starts this
// executable as a plain Node.js interpreter with the IPC channel, as node
// would, and the children can fork in turn; with the run-as-Node fuse off
// fork says it cannot. The browser's process.argv is the command line as
// given.
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, runFile, tempDir } = require('./harness');
const T = require('./fixed_texts');

const root = tempDir();
const lastJson = (stdout) => JSON.parse(stdout.trim().split('\n').pop());

test('fork from the main script: messages both ways, arguments, exit code, nested forks', async () => {
  const app = fixture('fork_app');
  const r = await run([app, 'a', 'b'], {
    env: { XDG_CONFIG_HOME: root, FORK_APP_VARIABLE: T.kRunAsNodeEnvVar, [T.kRunAsNodeEnvVar]: '' },
    timeoutMs: 20000,
  });
  assert.strictEqual(r.code, 0, r.stderr);
  const report = lastJson(r.stdout);
  assert.deepStrictEqual(report.seen, [
    // The child got its own environment and arguments.
    { hello: true, argv: ['one', 'two'], env: 'given' },
    { got: { reply: 'from the parent' } },
    // Forked by a forked child, with an empty environment.
    { grandchild: { argv: ['three'] } },
    { grandchildExit: 4 },
  ]);
  assert.strictEqual(report.code, 3);
  // The variable went to the child alone.
  assert.strictEqual(report.parentVariable, '');
  // The executable, then the command line as given.
  assert.deepStrictEqual(report.argv.slice(1), [app, 'a', 'b']);
  assert.strictEqual(report.argv.length, 4);
  assert.ok(!report.argv.some((argument) => argument.startsWith(T.kInitScriptPrefix)), report.argv);
});

test('with the run-as-Node fuse off, fork fails and says why, however the application reaches it', async () => {
  const copy = path.join(tempDir(), path.basename(exe));
  fs.copyFileSync(exe, copy);
  fs.chmodSync(copy, 0o755);
  const tool = path.join(path.dirname(exe), 'tools', 'brivanel-fuses');
  const set = spawnSync(tool, [copy, `${T.kFuseNames[0]}=off`], { encoding: 'utf8' });
  assert.strictEqual(set.status, 0, set.stderr);
  // child_process loads only when the application asks for it: each road
  // is the first to load it in its run.
  await Promise.all(['require', 'import', 'cluster'].map(async (road) => {
    const r = await runFile(copy, [fixture('fork_app'), 'fuse-off', road], {
      env: { XDG_CONFIG_HOME: tempDir() }, timeoutMs: 20000,
    });
    assert.strictEqual(r.code, 0, `${road}: ${r.stderr}`);
    assert.deepStrictEqual(lastJson(r.stdout), { error: T.kForkWithoutRunAsNodeError }, road);
  }));
});
