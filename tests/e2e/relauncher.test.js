'use strict';
// The relauncher process: it waits until its parent has ended (the parent
// pipe reaches end of file), then starts the target program.
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { exe, run, tempDir } = require('./harness');
const T = require('./fixed_texts');

const typeArgument = T.kRelauncherTypeArgument;
const separator = T.kRelauncherArgumentSeparator;

// A target that writes its arguments, one per line, to `out`.
function recorder(out) {
  return ['/bin/sh', '-c', `printf '%s\\n' "$@" > "${out}.tmp" && mv "${out}.tmp" "${out}"`, 'sh'];
}

async function waitForFile(file, ms = 10000) {
  for (let waited = 0; waited < ms; waited += 20) {
    if (fs.existsSync(file)) return fs.readFileSync(file, 'utf8');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return null;
}

test('the relauncher starts the program after the separator with its arguments', async () => {
  const dir = tempDir();
  const script = path.join(dir, 'no-arguments');
  fs.writeFileSync(script, `#!/bin/sh\necho "$#" > "${path.join(dir, 'count')}"\n`, { mode: 0o755 });
  const cases = [
    // Without the handshake there is no parent to wait for.
    { args: [typeArgument, T.kRelauncherSwitch, separator, ...recorder(path.join(dir, 'a')), 'x', separator, '--y'],
      code: 0, file: 'a', content: `x\n${separator}\n--y\n` },
    // Exactly the type argument, the separator and a program: no arguments.
    { args: [typeArgument, separator, script], code: 0, file: 'count', content: '0\n' },
    // Element 1 must be the type argument itself.
    { args: [T.kRelauncherSwitch, typeArgument, separator, ...recorder(path.join(dir, 'b'))], code: 1, file: 'b' },
    { args: [typeArgument, separator], code: 1 },
    { args: [typeArgument, T.kRelauncherSwitch, ...recorder(path.join(dir, 'c'))], code: 1, file: 'c' },
    { args: [typeArgument, T.kRelauncherSwitch, separator, path.join(dir, 'missing')], code: 1 },
  ];
  for (const c of cases) {
    const r = await run(c.args, { env: { XDG_CONFIG_HOME: tempDir(), [T.kRunAsNodeEnvVar]: '' } });
    assert.strictEqual(r.code, c.code, `${c.args.join(' ')}\n${r.stderr}`);
    if (!c.file) continue;
    const content = await waitForFile(path.join(dir, c.file), c.code === 0 ? 10000 : 300);
    assert.strictEqual(content, c.content ?? null, c.args.join(' '));
  }
});

test('the relauncher tells its parent it waits, and starts the target once the parent is gone', async () => {
  const dir = tempDir();
  const out = path.join(dir, 'out');
  const parentFd = T.kRelaunchParentPipeFd;
  const readyFd = T.kRelaunchReadyPipeFd;
  const stdio = ['ignore', 'pipe', 'pipe'];
  stdio[parentFd] = 'pipe';
  stdio[readyFd] = 'pipe';
  const relauncher = spawn(exe, [typeArgument, T.kRelauncherSwitch,
    `--${T.kRelaunchPipesSwitch}=${parentFd},${readyFd}`, separator, ...recorder(out), 'again'],
  { stdio, env: { ...process.env, XDG_CONFIG_HOME: tempDir(), [T.kRunAsNodeEnvVar]: '' } });
  const exited = new Promise((resolve) => relauncher.on('close', (code) => resolve(code)));

  const ready = await new Promise((resolve) => relauncher.stdio[readyFd].once('data', resolve));
  assert.strictEqual(ready.length, 1);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.strictEqual(relauncher.exitCode, null, 'it must wait while the parent lives');
  assert.ok(!fs.existsSync(out));

  relauncher.stdio[parentFd].destroy();  // what the parent's end looks like once it has ended
  assert.strictEqual(await exited, 0);
  assert.strictEqual(await waitForFile(out), 'again\n');
});
