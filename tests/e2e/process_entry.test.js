'use strict';
// The process entry: the argument check, the version, and child process
// types that cannot run.
const test = require('node:test');
const assert = require('node:assert');
const { fixture, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

// Every run gets its own configuration home, so nothing lands in the user's.
function env() {
  return { XDG_CONFIG_HOME: tempDir(), [T.kRunAsNodeEnvVar]: '' };
}

test('the argument check refuses a URL-like argument followed by anything but --', async () => {
  const cases = [
    { args: ['myscheme://x'], ok: true },
    { args: ['myscheme://x', '--flag'], ok: false },
    { args: ['myscheme://x', 'more'], ok: false },
    { args: ['myscheme://x', '--', '--flag'], ok: true },
    { args: ['--', 'myscheme://x', '--flag'], ok: true },
    { args: ['C:\\file.txt', '--flag'], ok: true },
    { args: ['my scheme:x', '--flag'], ok: true },
    { args: ['1x:y', '--flag'], ok: true },
    { args: ['--flag', 'ab:c'], ok: true },
    // An application's own arguments are checked too; -- lets them through.
    { args: [fixture('quit_app'), 'a', 'file:///x', 'b'], ok: false },
    { args: [fixture('quit_app'), 'a', 'file:///x', '--', 'b'], ok: true, code: 0 },
  ];
  for (const { args, ok, code } of cases) {
    const r = await run(args, { env: env() });
    if (ok) {
      // Past the check, the browser process goes on (whatever it then makes
      // of the arguments).
      assert.notStrictEqual(r.code, 255, `${args.join(' ')}: ${r.stderr}`);
      if (code !== undefined) assert.strictEqual(r.code, code, `${args.join(' ')}: ${r.stderr}`);
    } else {
      assert.strictEqual(r.code, 255, `${args.join(' ')}: ${r.stderr}`);
      // Refused before anything starts; the check reports nothing.
      assert.strictEqual(r.stdout + r.stderr, '', args.join(' '));
    }
  }
});

test('--version alone prints the runtime version', async () => {
  const r = await run([T.kVersionArgument], { env: env() });
  assert.strictEqual(r.code, 0);
  assert.strictEqual(r.stdout, `brivanel ${T.kRuntimeVersion}\n`);
});

test('child types without a channel, and unknown types, end with exit code 1', async () => {
  for (const type of [T.kGpuProcess, T.kRendererProcess, T.kUtilityProcess, 'no-such-type']) {
    const r = await run([`--${T.kProcessTypeSwitch}=${type}`], { env: env() });
    assert.strictEqual(r.code, 1, `${type}: ${r.stderr}`);
  }
});
