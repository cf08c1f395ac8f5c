'use strict';
// Run as Node: with its variable set, the executable is a plain Node.js
// interpreter. What it does is checked against Debian's own node (the one
// running these tests, on the same Node.js library): exit codes, standard
// streams, -e/-p, standard input as the script and the REPL through a pipe.
// Then what is the runtime's own: the refused options, the two fuses, the
// modules within reach, the process additions and crash reports.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, runFile, tempDir } = require('./harness');
const T = require('./fixed_texts');

const echo = fixture(path.join('node_scripts', 'echo.js'));
const fuseTool = path.join(path.dirname(exe), 'tools', 'brivanel-fuses');
const asNode = { [T.kRunAsNodeEnvVar]: '1' };

// The run with the program's own path in its messages made neutral.
async function outcome(file, args, options) {
  const r = await runFile(file, args, options);
  return { code: r.code, signal: r.signal, stdout: r.stdout, stderr: r.stderr.split(file).join('<program>') };
}

async function copyWithFuse(index, state) {
  const copy = path.join(tempDir(), 'brivanel');
  fs.copyFileSync(exe, copy);
  fs.chmodSync(copy, 0o755);
  const r = await runFile(fuseTool, [copy, `${T.kFuseNames[index]}=${state}`]);
  assert.strictEqual(r.code, 0, r.stderr);
  return copy;
}

test('it behaves as node does', async () => {
  const cases = [
    { args: [echo, 'exitCode:3', 'a b', ''], input: 'hello\nworld' },
    { args: [echo, 'exit:4'] },
    { args: [echo, 'throw'] },
    // Looks like a refused option but is longer: the script's argument.
    { args: [echo, `${T.kRunAsNodeRefusedOptions[0]}x`] },
    { args: ['-e', 'console.log(process.argv.length, typeof require); process.exitCode = 6', 'x'] },
    { args: ['-p', '[1, 2, 3].map((x) => x * 2).join()'] },
    // What fits in the pipe is written at once, and not lost by the exit
    // (beyond that Node.js itself may lose it, as its documentation says).
    { args: ['-e', 'process.stdout.write("x".repeat(60000)); process.exit(0)'] },
    { args: ['-e', 'Promise.reject(new Error("nobody handles this"))'] },
    { args: [], input: 'console.log("from standard input"); process.exitCode = 2' },
    { args: ['-'], input: 'console.log(require("node:path").basename("/a/b.txt"))' },
    { args: ['-i'], input: '1 + 2\nconst x = 5; x * 2\n.exit\n' },
    { args: ['--version'] },
    { args: ['--no-such-option'] },
  ];
  for (const c of cases) {
    const [ours, node] = await Promise.all([
      outcome(exe, c.args, { env: asNode, input: c.input }),
      outcome(process.execPath, c.args, { input: c.input }),
    ]);
    assert.deepStrictEqual(ours, node, JSON.stringify(c.args));
  }
});

test('a refused option ends the interpreter before it starts, however it is written', async () => {
  const [first] = T.kRunAsNodeRefusedOptions;
  const underscored = `--${first.slice(2).replace(/-/g, '_')}`;
  const cases = [
    ...T.kRunAsNodeRefusedOptions.map((option) => [[option, '-e', 'console.log("ran")'], option]),
    [[`${first}=value`, '-e', 'console.log("ran")'], first],
    [[underscored, '-e', 'console.log("ran")'], first],
    [[echo, first], first],
    [['-e', 'console.log("ran")', '--', first], first],
  ];
  for (const [args, refused] of cases) {
    const r = await runFile(exe, args, { env: asNode });
    assert.strictEqual(r.code, T.kRunAsNodeRefusedExitCode, args.join(' '));
    assert.strictEqual(r.stdout, '', args.join(' '));
    assert.ok(r.stderr.includes(`${T.kRunAsNodeRefusedPrefix}${refused}${T.kRunAsNodeRefusedSuffix}`), r.stderr);
  }
});

test('with the run-as-Node fuse off the variable is ignored and the browser starts', async () => {
  const copy = await copyWithFuse(0, 'off');
  const r = await runFile(copy, [fixture('exit_app'), 'main:5'], { env: { ...asNode, XDG_CONFIG_HOME: tempDir() } });
  assert.strictEqual(r.code, 5, r.stderr);
});

test('with the options fuse off the options and certificate variables are gone before Node.js starts', async () => {
  const env = {
    ...asNode,
    [T.kNodeOptionsVariable]: `--require ${fixture(path.join('node_scripts', 'preload.js'))}`,
    [T.kCertificatePathVariable]: path.join(tempDir(), 'no-such-certificates.pem'),
  };
  const script = `console.log(JSON.stringify([process.env.${T.kNodeOptionsVariable} !== undefined,
    process.env.${T.kCertificatePathVariable} !== undefined, globalThis.preloaded === true]))`;
  const on = await runFile(exe, ['-e', script], { env });
  assert.strictEqual(on.stdout, '[true,true,true]\n', on.stderr);
  const off = await runFile(await copyWithFuse(2, 'off'), ['-e', script], { env });
  assert.strictEqual(off.code, 0, off.stderr);
  assert.strictEqual(off.stdout, '[false,false,false]\n');
  assert.strictEqual(off.stderr, '', 'no warning about certificates that were never asked for');
});

test('only the modules of every process are within reach, with the runtime\'s process additions', async () => {
  const script = `
    const reach = (name) => { try { process._linkedBinding(name); return true; } catch { return false; } };
    const features = process._linkedBinding(${JSON.stringify(T.kBuildFeaturesModule)});
    console.log(JSON.stringify({
      browserModule: reach(${JSON.stringify(T.kEventEmitterModuleName)}),
      features: Object.keys(features).map((name) => [name, features[name]()]),
      version: process.versions[${JSON.stringify(T.kRuntimeVersionKey)}],
      resources: typeof process[${JSON.stringify(T.kResourcesPathProperty)}],
      crash: typeof process[${JSON.stringify(T.kCrashMethod)}],
    }));`;
  const r = await runFile(exe, ['-e', script], { env: asNode });
  assert.strictEqual(r.code, 0, r.stderr);
  assert.deepStrictEqual(JSON.parse(r.stdout), {
    browserModule: false,
    features: [
      [T.kSpellCheckerFeature, true], [T.kDocumentViewerFeature, true], [T.kFakeLocationFeature, false],
      [T.kViewsApiFeature, true], [T.kCastingFeature, false], [T.kExtensionsFeature, true],
    ],
    version: T.kRuntimeVersion,
    resources: 'string',
    crash: 'function',
  });
});

test('the crash method ends the interpreter by a signal, with a report that carries its keys', async () => {
  const dumps = tempDir();
  const keys = `process[${JSON.stringify(T.kCrashReporterProperty)}]`;
  const script = `
    ${keys}[${JSON.stringify(T.kAddCrashParameterMethod)}]('e2e-kept', 'blue');
    ${keys}[${JSON.stringify(T.kAddCrashParameterMethod)}]('e2e-dropped', 'red');
    ${keys}[${JSON.stringify(T.kRemoveCrashParameterMethod)}]('e2e-dropped');
    const all = ${keys}[${JSON.stringify(T.kGetCrashParametersMethod)}]();
    console.log(JSON.stringify([all['e2e-kept'], 'e2e-dropped' in all]));
    process[${JSON.stringify(T.kCrashMethod)}]();
    console.log('still running');`;
  const r = await runFile(exe, ['-e', script], { env: { ...asNode, [T.kCrashDumpDirEnvVar]: dumps } });
  assert.strictEqual(r.signal, 'SIGSEGV', r.stderr);
  assert.strictEqual(r.stdout, '["blue",false]\n');
  const reports = fs.readdirSync(dumps);
  assert.strictEqual(reports.length, 1);
  const report = fs.readFileSync(path.join(dumps, reports[0]), 'utf8').split('\n');
  assert.ok(report.includes('e2e-kept=blue'), report.join('\n'));
  assert.ok(!report.some((line) => line.startsWith('e2e-dropped=')));
  assert.ok(report.includes(`${T.kProcessTypeCrashKey}=${T.kRunAsNodeProcessTypeName}`), report.join('\n'));
});

test('with crash reports on, WebAssembly out of bounds is still a script error', async () => {
  const dumps = tempDir();
  const r = await runFile(exe, [fixture(path.join('node_scripts', 'wasm_out_of_bounds.js'))],
    { env: { ...asNode, [T.kCrashDumpDirEnvVar]: dumps } });
  assert.strictEqual(r.code, 0, r.stderr);
  assert.strictEqual(r.stdout, 'RuntimeError\n');
  assert.deepStrictEqual(fs.readdirSync(dumps), []);
});
