'use strict';
// The alert sound on a real X server (Xvfb): each beep is the server's
// bell, taken by it (a checked request), besides the count.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { exe, fixture, reportOf, run, scratchFolders, x11Display } = require('./harness');

const texts = path.join(path.dirname(exe), 'fixed_texts.json');
const folders = scratchFolders('brivanel-x11-shell-');
const skip = !x11Display ? 'needs an X display (ctest runs it under xvfb-run)' : false;

test('beeps ring the display bell', { skip }, async () => {
  const work = folders();
  const out = reportOf(await run([fixture('shell_app'), texts, 'bell', work],
    { env: { DISPLAY: x11Display }, timeoutMs: 60000 }));
  assert.deepStrictEqual(out, { beeps: 2, displayBells: 2 });
});
