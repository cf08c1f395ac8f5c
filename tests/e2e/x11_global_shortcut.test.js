'use strict';
// Global shortcuts as X11 key grabs on the test's Xvfb display, pressed
// with xdotool, against a second brivanel and another X11 program that
// hold keys of their own.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { exe, fixture, reportOf, run, tools, x11Display } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const skip = !x11Display ? 'needs an X display (ctest runs it under xvfb-run)'
  : spawnSync('xdotool', ['version']).error ? 'needs xdotool (scripts/setup installs it)'
    : !fs.existsSync(tools.hotkeyGrabber) ? 'needs the build\'s brivanel-hotkey-grabber' : false;

test('global shortcuts are grabbed on X11: presses, lock keys, other holders, undoing', { skip }, async () => {
  const out = reportOf(await run([fixture('global_shortcut_x11_app'), texts, tools.hotkeyGrabber, exe],
    { env: { DISPLAY: x11Display }, timeoutMs: 90000 }));
  assert.deepStrictEqual(out, {
    usesX11: true,
    registered: true,
    grabbedForOthers: 'taken',
    // Each press runs the callback once, whatever the lock keys.
    oncePressed: 1,
    numLockOn: true,
    withNumLock: 2,
    withNumAndCapsLock: 3,
    secondHeld: true,
    heldBySecond: { answer: false, registered: false, ours: true },
    secondPressed: 'press',
    afterSecondEnded: true,
    holder: 'held',
    registerAll: { answer: false, registered: [false, false, false], forOthers: ['free', 'free', 'free'] },
    earlierKept: { answer: false, forOthers: 'taken' },
    earlierRuns: 1,
    othersCallbacksRan: 0,
    emptyAll: { answer: true, grabsChanged: 0 },
    afterUnregister: 'free',
    afterUnregisterAll: ['free', 'free'],
  });
});
