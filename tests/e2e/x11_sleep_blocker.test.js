'use strict';
// The sleep blocker on the test's Xvfb display: a display blocker holds
// the screen saver suspended through the X screensaver extension, and lets
// go when it stops.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, x11Display } = require('./harness');
const T = require('./fixed_texts');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const skip = !x11Display ? 'needs an X display (ctest runs it under xvfb-run)' : false;

test('a display blocker suspends the X screen saver while it is active', { skip }, async () => {
  const out = reportOf(await run([fixture('sleep_blocker_app'), texts], { env: { DISPLAY: x11Display } }));
  const suspended = out.steps.map(([name, e]) => [name, e[T.kWakeLockEventXSuspendedKey]]);
  assert.deepStrictEqual(suspended, [['suspension', false], ['display', true], ['display stopped', false],
    ['suspension stopped', false], ['later', false]]);
});
