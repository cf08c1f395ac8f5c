'use strict';
// Capture sources on the test's Xvfb display (1280 x 800): another runtime
// process's window with its title and its colour beside ours, and the
// screen's thumbnail in the monitor's aspect.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, x11Display } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const skip = !x11Display ? 'needs an X display (ctest runs it under xvfb-run)' : false;

test("X11: every program's windows with their titles and pixels, the screen's thumbnail", { skip }, async () => {
  const out = reportOf(await run([fixture('capture_x11_app'), texts],
    { env: { DISPLAY: x11Display }, timeoutMs: 60000 }));
  assert.deepStrictEqual(out.ours, { id: out.oursId, colour: [255, 0, 0] });
  assert.ok(out.other, JSON.stringify(out));
  // Not one of our handles: an id the shim never hands out.
  assert.notStrictEqual(out.other.id, out.oursId);
  assert.match(out.other.id, /^window:\d+:\d+$/);
  assert.deepStrictEqual(out.other.colour, [0, 255, 0]);
  assert.deepStrictEqual(out.screens, [{ id: 'screen:0:0', size: { width: 150, height: 94 } }]);
});
