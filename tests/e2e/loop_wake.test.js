'use strict';
// The Node.js loop beside the UI loop once the application runs: work
// started from the ready event is served at once, with or without the
// engine's memory reducer, and an idle application sleeps.
const test = require('node:test');
const assert = require('node:assert');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { exe, fixture, run, tempDir } = require('./harness');

const app = fixture('loop_wake_app');
const root = tempDir();
let counter = 0;
const scratch = () => fs.mkdtempSync(path.join(root, `d${counter++}-`));

test('work started from the ready event completes at once', async (t) => {
  for (const flags of [[], ['--js-flags=--no-memory-reducer']]) {
    for (const how of ['ready', 'whenReady']) {
      for (const what of ['timeout', 'immediate', 'promise', 'read', 'http']) {
        await t.test(`${what} from ${how} ${flags.join(' ')}`, async () => {
          const r = await run([...flags, app, 'probe', how, what],
            { env: { XDG_CONFIG_HOME: scratch() }, timeoutMs: 20000 });
          assert.strictEqual(r.code, 0, r.stderr);
          const { took } = JSON.parse(r.stdout.trim().split('\n').pop());
          assert.ok(took < 200, `took ${took} ms`);
        });
      }
    }
  }
});

// utime + stime of `pid`, in clock ticks.
function cpuTicks(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

test('an idle application and its idle child sleep after collecting garbage', async () => {
  const child = spawn(exe, ['--js-flags=--expose-gc', app, 'idle'],
    { env: { ...process.env, XDG_CONFIG_HOME: scratch() }, stdio: ['ignore', 'pipe', 'inherit'] });
  const guard = setTimeout(() => child.kill('SIGKILL'), 30000);
  try {
    const pids = await new Promise((resolve, reject) => {
      let out = '';
      child.stdout.setEncoding('utf8').on('data', (d) => {
        out += d;
        const line = out.split('\n').find((l) => l.startsWith('{'));
        if (line && out.includes('\n', out.indexOf(line))) resolve(JSON.parse(line));
      });
      child.on('exit', (code) => reject(new Error(`exited with ${code}: ${out}`)));
    });
    // A spin, where there is one, starts with the collection.
    await new Promise((resolve) => setTimeout(resolve, 300));
    const before = cpuTicks(pids.browser) + cpuTicks(pids.child);
    const start = process.hrtime.bigint();
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const ticks = cpuTicks(pids.browser) + cpuTicks(pids.child) - before;
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    const perSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
    const share = ticks / perSecond / seconds;
    assert.ok(share < 0.05, `${(share * 100).toFixed(1)}% of a core while idle (${ticks} ticks)`);
  } finally {
    clearTimeout(guard);
    child.kill('SIGKILL');
  }
});
