'use strict';
// Keys typed on an X display reach the window's menu: xdotool types into
// the window (XTEST, as a keyboard would), the X11 back end turns
// KeyPress and KeyRelease into the shim's key messages, and the window
// handles them as it does any key: accelerators, a lone Alt, Alt+letter
// and the drop-down's arrows.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const readline = require('node:readline');
const { spawn, spawnSync } = require('node:child_process');
const { exe, fixture, tempDir, x11Display } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const TITLE = 'Menu bar under X11';
const skip = !x11Display ? 'needs an X display (ctest runs it under xvfb-run)'
  : spawnSync('sh', ['-c', 'command -v xdotool']).status !== 0
    ? 'needs xdotool (scripts/setup installs it)' : false;
const env = { ...process.env, DISPLAY: x11Display };
const WAIT_MS = 10000;

function xdotool(...args) {
  const r = spawnSync('xdotool', args, { encoding: 'utf8', env });
  assert.strictEqual(r.status, 0, `xdotool ${args.join(' ')}: ${r.stderr}`);
  return r.stdout.trim();
}

test('keys by xdotool: Ctrl+O, a disabled item, Alt, Alt+F with Down and Enter, Alt+Q', { skip }, async () => {
  const child = spawn(exe, [`--${T.kWindowBackendSwitch}=${T.kWindowBackendX11}`,
    fixture('menubar_app'), texts, 'x11'],
  { env: { ...env, XDG_CONFIG_HOME: tempDir() }, stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
  const records = [];
  let wake = () => {};
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (line.startsWith('{')) records.push(JSON.parse(line));
    wake();
  });
  // The first record from `from` on for which `match` holds.
  async function next(from, match, what) {
    const deadline = Date.now() + WAIT_MS;
    for (;;) {
      const found = records.slice(from).find(match);
      if (found) return found;
      assert.ok(Date.now() < deadline && child.exitCode === null,
        `no ${what}; the fixture printed ${JSON.stringify(records)}\n${stderr}`);
      await new Promise((resolve) => { wake = resolve; setTimeout(resolve, 100); });
    }
  }
  const clicks = () => records.filter((r) => r.click).map((r) => r.click.id);
  async function state() {
    const from = records.length;
    child.stdin.write('state\n');
    return (await next(from, (r) => 'state' in r, 'state')).state;
  }
  try {
    await next(0, (r) => r.ready, 'ready line');
    const xid = xdotool('search', '--sync', '--onlyvisible', '--name', `^${TITLE}$`);
    xdotool('windowfocus', '--sync', xid);

    xdotool('key', '--clearmodifiers', 'ctrl+o');
    await next(0, (r) => r.click, 'click of Ctrl+O');
    // The disabled item's accelerator runs nothing; the lone Alt after it
    // focuses the bar.
    xdotool('key', '--clearmodifiers', 'ctrl+s');
    xdotool('key', '--clearmodifiers', 'alt');
    const focused = await state();
    assert.strictEqual(focused[T.kMenuBarPaneFocusKey], true, 'a lone Alt focused the bar');
    assert.ok(focused[T.kMenuBarButtonsKey].every((b) => b[T.kMenuBarButtonUnderlineKey]));
    xdotool('key', '--clearmodifiers', 'Escape');
    assert.strictEqual((await state())[T.kMenuBarPaneFocusKey], false, 'Escape left it');

    xdotool('key', '--clearmodifiers', 'alt+f');
    assert.strictEqual((await state())[T.kMenuBarOpenKey], 0, 'Alt+F opened File');
    xdotool('key', '--clearmodifiers', 'Down', 'Return');
    await next(0, (r) => r.click && clicks().length === 2, 'click of File > Open');
    assert.deepStrictEqual(clicks(), [1, 1]);

    xdotool('key', '--clearmodifiers', 'alt+q', 'ctrl+alt+f');
    const after = await state();
    assert.deepStrictEqual([after[T.kMenuBarOpenKey], after[T.kMenuBarPaneFocusKey]], [null, false]);
    assert.deepStrictEqual(clicks(), [1, 1], 'nothing else ran');
  } finally {
    child.stdin.write('quit\n');
    setTimeout(() => child.exitCode === null && child.kill('SIGKILL'), 3000).unref();
  }
});
