'use strict';
// The browser process on real applications: the sample, the event loop
// before and after the main loop starts, how the application is found, what
// a broken one reports, exit codes, and the local state in the user-data
// folder named after the application.
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const root = tempDir();
let counter = 0;
const scratch = () => fs.mkdtempSync(path.join(root, `d${counter++}-`));

// Runs with a user-data root of its own; returns the run and that root.
async function runApp(args, options = {}) {
  const config = scratch();
  const r = await run(args, { ...options, env: { XDG_CONFIG_HOME: config, ...options.env } });
  return { ...r, config };
}

function localState(config, name) {
  return path.join(config, name, T.kLocalStateFileName);
}

test('the sample application prints its versions and exits 0', async () => {
  const r = await runApp([path.join(__dirname, '..', '..', 'examples', 'hello')]);
  assert.strictEqual(r.code, 0, r.stderr);
  assert.ok(r.stdout.includes(T.kRuntimeVersion), r.stdout);
  assert.match(r.stdout, /Node\.js \d+\.\d+\.\d+/);
});

test('the start loads none of Node.js\'s modules that node does not for the same script; the title names the executable and can be set', async () => {
  const app = fixture('start_modules_app');
  const r = await runApp([app]);
  assert.strictEqual(r.code, 0, r.stderr);
  const ours = JSON.parse(r.stdout.trim().split('\n').pop());
  const node = spawnSync(process.execPath, [path.join(app, 'main.js')], { encoding: 'utf8' });
  assert.strictEqual(node.status, 0, node.stderr);
  const theirs = JSON.parse(node.stdout.trim().split('\n').pop());
  assert.deepStrictEqual(ours.loaded.filter((entry) => !theirs.loaded.includes(entry)), []);
  assert.strictEqual(ours.title, exe);
  assert.strictEqual(ours.renamed, 'renamed-by-the-application');
});

test('timers, files, promises and immediates work before and after the main loop starts', async () => {
  const r = await runApp([fixture('loop_app')]);
  assert.strictEqual(r.code, 0, r.stderr);
  const report = JSON.parse(r.stdout.trim().split('\n').pop());
  for (const round of ['loading', 'running']) {
    for (const what of ['promise', 'immediate', 'timeout', 'read']) {
      assert.ok(report.events.includes(`${round}:${what}`), `${round}:${what} in ${report.events}`);
    }
  }
  assert.strictEqual(report.reads, 2, 'each read completes once');
  assert.strictEqual(report.type, T.kBrowserProcessTypeName);
  // The command line as given: the application folder follows the
  // executable, with no identifier of the runtime's between them.
  assert.strictEqual(report.argv1, fixture('loop_app'));
  assert.strictEqual(report.versions[T.kRuntimeVersionKey], T.kRuntimeVersion);
  assert.strictEqual(report.versions[T.kPlatformVersionKey], T.kPlatformVersion);
  assert.strictEqual(report.resourcesPath, path.join(path.dirname(exe), T.kResourcesFolderName));
  assert.strictEqual(report.apiType, 'object');
  assert.ok(report.sameApi);
  assert.ok(report.mainModule);
  // The application's name, applied before the user-data folder was first
  // resolved, names that folder; the local state is written there.
  const state = JSON.parse(fs.readFileSync(localState(r.config, 'loop-app'), 'utf8'));
  assert.strictEqual(typeof state, 'object');
});

test('exit codes reach the system, before and after the main loop starts', async (t) => {
  const cases = [
    { how: 'main:3', code: 3, shutdown: false },
    { how: 'loop:3', code: 3, shutdown: true },
    // The system keeps 8 bits: a failure must not read as success.
    { how: 'loop:256', code: 1, shutdown: true },
    { how: 'main:512', code: 1, shutdown: false },
    { how: 'throw', code: 1, shutdown: true },
  ];
  for (const c of cases) {
    await t.test(c.how, async () => {
      const r = await runApp([fixture('exit_app'), c.how]);
      assert.strictEqual(r.code, c.code, r.stderr);
      assert.doesNotMatch(r.stdout, /still running/);
      if (c.how === 'throw') assert.match(r.stderr, /thrown from a timer/);
      // Past the start of the main loop, the shutdown stages still run.
      assert.strictEqual(fs.existsSync(localState(r.config, 'exit-app')), c.shutdown);
    });
  }
});

test('an application that cannot start says why and where, and exits non-zero', async (t) => {
  const app = (files) => {
    const dir = scratch();
    for (const [name, content] of Object.entries(files)) {
      const file = path.join(dir, name);
      if (content === null) fs.mkdirSync(file);
      else fs.writeFileSync(file, content);
    }
    return dir;
  };
  const cases = [
    {
      name: 'no such folder',
      dir: () => path.join(scratch(), 'missing'),
      says: (dir) => [dir],
    },
    {
      name: 'unreadable package.json',
      dir: () => app({ 'package.json': null }),
      says: (dir) => [path.join(dir, 'package.json'), 'EISDIR'],
    },
    {
      name: 'package.json that is no JSON',
      dir: () => app({ 'package.json': '{ "main": ' }),
      says: (dir) => [path.join(dir, 'package.json'), 'JSON'],
    },
    {
      name: 'missing main script',
      dir: () => app({ 'package.json': '{ "main": "gone.js" }' }),
      says: (dir) => [path.join(dir, 'gone.js')],
    },
    {
      name: 'main script that throws',
      dir: () => app({ 'package.json': '{ "main": "main.js" }', 'main.js': 'throw new Error("boom at load");' }),
      says: (dir) => [path.join(dir, 'main.js'), 'boom at load'],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const dir = c.dir();
      const r = await runApp([dir], { timeoutMs: 10000 });
      assert.strictEqual(r.signal, null, 'ended by itself');
      assert.notStrictEqual(r.code, 0);
      for (const text of c.says(dir)) assert.ok(r.stderr.includes(text), `"${text}" in:\n${r.stderr}`);
    });
  }
});

test('without an application the built-in one prints its usage and exits non-zero', async () => {
  const r = await runApp([], { timeoutMs: 10000 });
  assert.notStrictEqual(r.code, 0);
  assert.ok(r.stderr.includes(path.basename(exe)), r.stderr);
});

// An executable of its own, so that its resources folder and fuses are the
// test's.
function distribution() {
  const dir = scratch();
  const copy = path.join(dir, path.basename(exe));
  fs.copyFileSync(exe, copy);
  fs.chmodSync(copy, 0o755);
  const app = path.join(dir, T.kResourcesFolderName, T.kAppFolderLocation);
  fs.mkdirSync(app, { recursive: true });
  fs.writeFileSync(path.join(app, 'package.json'), '{ "name": "bundled", "main": "main.js" }');
  fs.writeFileSync(path.join(app, 'main.js'), 'console.log("bundled app ran"); process.exit(0);');
  return { dir, copy };
}

function runCopy(copy, args = []) {
  const config = scratch();
  return spawnSync(copy, args, {
    encoding: 'utf8', timeout: 20000, env: { ...process.env, XDG_CONFIG_HOME: config },
  });
}

test('an application in the resources folder runs in place of the built-in one', () => {
  const { copy } = distribution();
  const r = runCopy(copy, [fixture('loop_app')]);
  assert.strictEqual(r.status, 0, r.stderr);
  assert.strictEqual(r.stdout.trim(), 'bundled app ran');
});

test('with the archive-only fuse on, a folder is no application', () => {
  const { dir, copy } = distribution();
  const fuses = path.join(path.dirname(exe), 'tools', 'brivanel-fuses');
  const set = spawnSync(fuses, [copy, 'only-load-app-from-archive=on'], { encoding: 'utf8' });
  assert.strictEqual(set.status, 0, set.stderr);
  const r = runCopy(copy, [fixture('loop_app')]);
  assert.notStrictEqual(r.status, 0);
  assert.strictEqual(r.signal, null);
  assert.ok(r.stderr.includes(path.join(dir, T.kResourcesFolderName)), r.stderr);
  assert.doesNotMatch(r.stdout, /ran/);
});

test('the Node.js variables are filtered as Node.js reads them, or dropped with their fuse off', async (t) => {
  const certs = 'NODE_EXTRA_CA_CERTS';
  const env = {
    [T.kNodeOptionsVariable]: '--use_openssl_ca "--no-warnings" --openssl-config /etc/x.cnf',
    [certs]: '/nonexistent/extra.pem',
  };
  const read = (r) => {
    assert.strictEqual(r.status, 0, r.stderr);
    return JSON.parse(r.stdout.trim().split('\n').pop());
  };
  const runWith = (copy) => spawnSync(copy, [fixture('env_app'), T.kNodeOptionsVariable, certs], {
    encoding: 'utf8', timeout: 20000,
    env: { ...process.env, ...env, XDG_CONFIG_HOME: scratch() },
  });

  await t.test('fuse on: refused options are cut in every spelling', () => {
    const seen = read(runWith(exe));
    assert.deepStrictEqual(seen, { [T.kNodeOptionsVariable]: '--no-warnings', [certs]: env[certs] });
  });
  await t.test('fuse off: neither variable is left', () => {
    const { copy } = distribution();
    fs.rmSync(path.join(path.dirname(copy), T.kResourcesFolderName), { recursive: true });
    const fuses = path.join(path.dirname(exe), 'tools', 'brivanel-fuses');
    const set = spawnSync(fuses, [copy, `${T.kFuseNames[2]}=off`], { encoding: 'utf8' });
    assert.strictEqual(set.status, 0, set.stderr);
    assert.deepStrictEqual(read(runWith(copy)), { [T.kNodeOptionsVariable]: null, [certs]: null });
  });
});
