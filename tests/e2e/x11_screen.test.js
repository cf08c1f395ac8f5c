'use strict';
// The screen's displays as the X server's RandR monitors, their changes by
// xrandr, the pointer and the idle time, on the test's Xvfb display
// (1280 x 800).
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { exe, fixture, reportOf, run, x11Display } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const skip = !x11Display ? 'needs an X display (ctest runs it under xvfb-run)'
  : spawnSync('xdotool', ['version']).error ? 'needs xdotool (scripts/setup installs it)'
    : spawnSync('xrandr', ['--version']).error ? 'needs xrandr (scripts/setup installs it)' : false;

test('X11: monitors come and go with xrandr, the pointer and the idle time', { skip }, async () => {
  const out = reportOf(await run([fixture('screen_x11_app'), texts],
    { env: { DISPLAY: x11Display }, timeoutMs: 60000 }));
  const r = (x, y, width, height) => ({ x, y, width, height });
  assert.deepStrictEqual(out, {
    usesX11: true,
    displays: [r(0, 0, 1280, 800)],
    added: r(640, 0, 640, 400),
    afterAdd: 2,
    removed: r(640, 0, 640, 400),
    afterRemove: 1,
    cursor: { x: 100, y: 200 },
    idleAfterWait: out.idleAfterWait >= 1 ? out.idleAfterWait : 'under 1',
    idleAfterMove: 0,
  });
});
