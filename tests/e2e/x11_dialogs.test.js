'use strict';
// A real message box on an X server (ctest runs this file on its own Xvfb
// display): zenity shows it transient for its owner's window, and Return
// presses the default button.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { exe, fixture, reportOf, run, tempDir, x11Display } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const haveTools = ['zenity', 'xdotool', 'xprop'].every(
  (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0);
const skip = !x11Display ? 'needs an X display (ctest runs it under xvfb-run)'
  : !haveTools ? 'needs zenity, xdotool and xprop (scripts/setup installs them)' : false;
const env = { ...process.env, DISPLAY: x11Display };

// xdotool's answer; --sync waits for the window however long it takes
// (the test's timeout bounds it).
function xdotool(...args) {
  const r = spawnSync('xdotool', args, { encoding: 'utf8', env });
  assert.strictEqual(r.status, 0, `xdotool ${args.join(' ')}: ${r.stderr}`);
  return r.stdout.trim().split('\n')[0];
}

test('zenity shows the box for its owner; Return presses the default', { skip, timeout: 120000 }, async () => {
  const owner = `Owner ${process.pid}`;
  const title = `Real box ${process.pid}`;
  const running = run([`--${T.kWindowBackendSwitch}=${T.kWindowBackendX11}`, fixture('x11_dialog_app'),
    texts, owner, title], { env: { DISPLAY: x11Display, XDG_CONFIG_HOME: tempDir() }, timeoutMs: 100000 });
  const box = xdotool('search', '--sync', '--onlyvisible', '--name', `^${title}$`);
  const ownerWindow = xdotool('search', '--sync', '--onlyvisible', '--name', `^${owner}$`);
  const transient = spawnSync('xprop', ['-id', box, 'WM_TRANSIENT_FOR'], { encoding: 'utf8', env });
  const match = /window id # (0x[0-9a-f]+)/.exec(transient.stdout);
  assert.ok(match, transient.stdout + transient.stderr);
  assert.strictEqual(Number(match[1]), Number(ownerWindow));
  xdotool('windowfocus', '--sync', box);
  xdotool('key', '--clearmodifiers', 'Return');
  const out = reportOf(await running);
  assert.deepStrictEqual(out.answer, { [T.kMessageBoxResponseKey]: 1, [T.kCheckboxCheckedKey]: false });
});
